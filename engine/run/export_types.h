// What an export is told and what it tells: the source kind, the observer of its progress, the
// summary it returns and the limits every reader keeps. Below every part of the engine, so that
// each can name them without reaching up to the entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace piko {

// Which PIKO format the source is.
enum class SourceKind {
    New,  // a tree information folder of Item.dat files
    Old   // a tree information file (*.pkr) beside its *.pli item lists
};

// Units of progress in one step of an export (a folder, a byte of the tree file): the files read
// within a step move the progress inside it.
constexpr std::uint64_t kProgressPerStep = 1024;

// Told of the export's progress, and asked whether it should stop. Both are called from the
// thread that runs the export, often enough for a progress bar (at least once per folder, and
// for every block of a long file) and cheaply enough not to show in its cost.
class ExportObserver {
  public:
    virtual ~ExportObserver() = default;
    // `done` of `total` units, kProgressPerStep for each step: the folders written of the folders
    // found (new format), the bytes of the tree file consumed of its size (old format); inside a
    // step, its item file's bytes read move it on. From an archive, the bytes of the archive read
    // and then of its kept data written, each half of the total. `total` may be 0 before it is
    // known.
    virtual void Progress(std::uint64_t done, std::uint64_t total) {
        (void)done;
        (void)total;
    }
    // True ends the export with ExportOutcome::Cancelled; the destination is left as it was.
    virtual bool StopRequested() { return false; }
};

// The longest line of a PIKO file that an export reads: no real title, address, memo or folder
// name comes near it, and a file that is one endless line (a damaged or sparse file) ends the
// export with ExportError::Operation::LineTooLong soon, instead of taking all memory.
constexpr std::size_t kLongestLine = std::size_t{256} << 20;

// A file or folder of the PIKO data that is there but could not be read. The export leaves it
// out, as the formats have it for a missing one, and names it in the summary.
struct UnreadableEntry {
    std::string path;     // as the file system names it (bytes; cp932::ForDisplay shows them)
    bool folder = false;  // a folder, with everything below it; otherwise an item file
    fs::Error cause;
};

enum class ExportOutcome {
    Completed,  // the document is in the destination's place
    Cancelled   // stopped on request; the destination is as it was, no temporary file remains
};

struct ExportSummary {
    ExportOutcome outcome = ExportOutcome::Completed;
    std::uint64_t folders = 0;  // folder blocks written
    std::uint64_t pages = 0;    // item blocks written
    // Folders whose names the document could not hold exactly (characters written as "?"), as
    // the file system names them (bytes; cp932::ForDisplay shows them).
    std::vector<std::string> inexactFolders;
    // Folders and item files left out because they could not be read, in the order met.
    std::vector<UnreadableEntry> unreadable;
    // New format: folders without an Item.dat of their own that have item folders below them,
    // in document order (bytes, as the source names them). The format leaves them out, and their
    // subfolders keep their depth, so in the document they sit under the folder written before.
    std::vector<std::string> foldersWithoutItems;
};

}  // namespace piko
