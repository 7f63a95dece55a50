// What one running export shares between its steps: the observer it reports to and asks whether
// to stop, and the notes that go into its summary besides the counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export.h"

namespace piko {

// Raised inside the engine when the observer asks the export to stop; Export turns it into
// ExportOutcome::Cancelled. Never leaves the engine.
struct ExportCancelled {};

class ExportRun {
  public:
    explicit ExportRun(ExportObserver* observer) : observer_(observer) {}

    // Tells the observer, then asks it whether to stop: raises ExportCancelled when it says so.
    void Progress(std::uint64_t done, std::uint64_t total);
    // Only asks whether to stop (between progress reports of a long step).
    void CheckStop();
    // Counts a line of a source file and asks whether to stop every few thousand lines, so that
    // one long file does not hold a stop up.
    void LineRead() {
        if (++lines_ % kLinesBetweenStopChecks == 0) CheckStop();
    }

    // A folder (its path, as the file system names it) whose name the document could not hold
    // exactly.
    void NoteInexactFolder(std::string path) { inexactFolders_.push_back(std::move(path)); }
    std::vector<std::string>& inexactFolders() { return inexactFolders_; }

  private:
    static constexpr std::uint64_t kLinesBetweenStopChecks = 4096;

    ExportObserver* observer_;
    std::uint64_t lines_ = 0;
    std::vector<std::string> inexactFolders_;
};

}  // namespace piko
