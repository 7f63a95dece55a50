// The one error an export raises: the document could not be written, a source file the probes
// found could not be read, the export would have destroyed its own source, or an archive cannot
// be read safely or holds no tree (or several). It carries what failed, on which path, the entry
// of an archive concerned and why; the texts for people are the front end's, one row each.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "file_system.h"

namespace piko {

class ExportError : public std::runtime_error {
  public:
    enum class Operation {
        CreateDocument,       // creating or emptying the document
        AppendDocument,       // appending a block to the document
        ReplaceDocument,      // putting the complete document in the destination's place
        WriteCopy,            // making the complete copy that a rewritten destination is
                              // written from (the path is the copy's folder)
        RewriteIncomplete,    // writing the copy over the destination failed part of the way:
                              // the destination is incomplete, the copy is kept (keptCopy)
        ReadSource,           // opening or reading a PIKO file
        ReadSourceFolder,     // opening or listing a folder of the PIKO data
        SourceIsDestination,  // the document is one of the files the export reads (the path is
                              // that source file)
        SourceReplaced,       // a folder the scan found was replaced while the export ran
        LineTooLong,          // a line of a PIKO file is longer than the export reads
        TemporaryFile,        // writing or reading a file of the export's own in the temporary
                              // folder (the path is that folder)

        // An archive (the path) and, where one is concerned, its entry (entry()).
        ArchiveDamaged,        // the library cannot read on (cut short, corrupt, unsupported
                               // method); detail() holds its own words, if any
        EncryptedEntry,        // an entry the export needs is encrypted
        UnsafeEntryName,       // an absolute name, or one with a ".." component
        DuplicateEntry,        // two entries of one name that the export needs
        LinkInArchive,         // a link where the export needs a file: links are not followed
        NestedArchive,         // the path inside the archive goes into an archive inside it
        NotFoundInArchive,     // the path inside the archive names nothing there
        NoPikoData,            // no tree of the asked kind in the archive
        SeveralTrees,          // more than one tree, and nothing says which: candidates()
        ArchiveTemporaryFile,  // the temporary file for entries kept until their turn (the
                               // path is its folder)
        ArchiveCutShort,       // the archive ends before its end mark: a copy cut short
        UnreadableEntryName,   // the library cannot give an entry's name (detail(): the
                               // entry's number, counted from 1)
        NotAnArchive,          // a file named as an archive whose content is none
        SplitArchivePiece,     // one piece of an archive split into several files
        OldFormatInArchive,    // the new format asked for, and the archive holds the old one
        NewFormatInArchive,    // the old format asked for, and the archive holds the new one

        // A source that is neither a file nor a folder: a pipe, a device or a socket.
        SourceNotAFile,
    };

    ExportError(Operation operation, std::string path, fs::Error cause);
    // A system error number (0: none).
    ExportError(Operation operation, std::string path, int errorNumber);
    // RewriteIncomplete: also the file that holds the complete document.
    ExportError(Operation operation, std::string path, fs::Error cause, std::string keptCopy);
    ExportError(Operation operation, std::string path, int errorNumber, std::string keptCopy);

    // An archive's error: `entry` is the entry's name in the archive (bytes as it holds them, or
    // empty), `detail` the library's own words or the name the problem is about, if any.
    static ExportError InArchive(Operation operation, std::string archive, std::string entry,
                                 std::string detail = {}, int errorNumber = 0);

    Operation operation() const { return operation_; }
    const std::string& path() const { return path_; }
    const fs::Error& cause() const { return cause_; }
    // The system's error number; 0 when there is none (also for a file that is not regular).
    int errorNumber() const { return cause_.number(); }
    // The complete document's file, kept where the destination could not take it whole; empty
    // for every other operation.
    const std::string& keptCopy() const { return keptCopy_; }
    // The entry of an archive concerned, and what more the operation tells (see InArchive).
    const std::string& entry() const { return entry_; }
    const std::string& detail() const { return detail_; }
    // Ready sources (the archive's path, "/", the path inside) of the trees found.
    const std::vector<std::string>& candidates() const { return candidates_; }
    void SetCandidates(std::vector<std::string> candidates) { candidates_ = std::move(candidates); }
    // The system's reason in its own words ("not a regular file" for such a file); empty when
    // there is no cause.
    std::string reason() const;

  private:
    Operation operation_;
    std::string path_;
    fs::Error cause_;
    std::string keptCopy_;
    std::string entry_;
    std::string detail_;
    std::vector<std::string> candidates_;
};

// The system's words for a cause; empty for none.
std::string SystemReason(const fs::Error& cause);

}  // namespace piko
