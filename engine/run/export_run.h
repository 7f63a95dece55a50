// What one running export shares between its steps: the observer it reports to and asks whether
// to stop, and the notes that go into its summary besides the counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_types.h"
#include "read_hook.h"

namespace piko {

// Raised inside the engine when the observer asks the export to stop; Export turns it into
// ExportOutcome::Cancelled. Never leaves the engine.
struct ExportCancelled {};

class ExportRun : public ReadHook {
  public:
    explicit ExportRun(ExportObserver* observer) : observer_(observer) {}

    // Tells the observer that `done` of `total` steps are done (each step kProgressPerStep
    // units), then asks it whether to stop: raises ExportCancelled when it says so.
    void Progress(std::uint64_t done, std::uint64_t total);
    // The work up to step `next` runs now, reading a file of `size` bytes with this run as its
    // hook: the file's blocks move the progress inside the step.
    void BeginFileOfStep(std::uint64_t next, std::uint64_t size) {
        next_ = next;
        size_ = size;
    }
    // Only asks whether to stop (between progress reports of a long step).
    void CheckStop();
    // Counts a line of a source file and asks whether to stop every few thousand lines, so that
    // many short lines do not hold a stop up (a long one is read in blocks, each of which asks).
    void LineRead() {
        if (++lines_ % kLinesBetweenStopChecks == 0) CheckStop();
    }
    // A block of a file has been read: asks whether to stop, and moves the progress inside the
    // step when the file is the one BeginFileOfStep named.
    void BlockRead(std::uint64_t reached) override;

    // A folder (its path, as the file system names it) whose name the document could not hold
    // exactly.
    void NoteInexactFolder(std::string path) { inexactFolders_.push_back(std::move(path)); }
    std::vector<std::string>& inexactFolders() { return inexactFolders_; }

    // A folder or item file that is there but could not be read, and is left out.
    void NoteUnreadable(std::string path, bool folder, fs::Error cause) {
        unreadable_.push_back(UnreadableEntry{std::move(path), folder, cause});
    }
    std::vector<UnreadableEntry>& unreadable() { return unreadable_; }

    // A folder without an Item.dat that has item folders below it.
    void NoteFolderWithoutItems(std::string path) {
        foldersWithoutItems_.push_back(std::move(path));
    }
    std::vector<std::string>& foldersWithoutItems() { return foldersWithoutItems_; }

  private:
    static constexpr std::uint64_t kLinesBetweenStopChecks = 4096;

    ExportObserver* observer_;
    std::uint64_t lines_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t reported_ = 0;  // the last progress told, in units
    std::vector<std::string> inexactFolders_;
    std::vector<UnreadableEntry> unreadable_;
    std::vector<std::string> foldersWithoutItems_;
};

}  // namespace piko
