// The one error an export raises: the document could not be written, a source file the probes
// found could not be read, or the export would have destroyed its own source. It carries what
// failed, on which path and why; the texts for people are the front end's.
#pragma once

#include <stdexcept>
#include <string>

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
        SourceIsDestination,  // the document is one of the files the export reads
        SourceReplaced,       // a folder the scan found was replaced while the export ran
        LineTooLong,          // a line of a PIKO file is longer than the export reads
        TemporaryFile,        // writing or reading a file of the export's own in the temporary
                              // folder (the path is that folder)
    };

    ExportError(Operation operation, std::string path, fs::Error cause);
    // A system error number (0: none).
    ExportError(Operation operation, std::string path, int errorNumber);
    // RewriteIncomplete: also the file that holds the complete document.
    ExportError(Operation operation, std::string path, fs::Error cause, std::string keptCopy);
    ExportError(Operation operation, std::string path, int errorNumber, std::string keptCopy);

    Operation operation() const { return operation_; }
    const std::string& path() const { return path_; }
    const fs::Error& cause() const { return cause_; }
    // The system's error number; 0 when there is none (also for a file that is not regular).
    int errorNumber() const { return cause_.number(); }
    // The complete document's file, kept where the destination could not take it whole; empty
    // for every other operation.
    const std::string& keptCopy() const { return keptCopy_; }
    // The system's reason in its own words ("not a regular file" for such a file); empty when
    // there is no cause.
    std::string reason() const;

  private:
    Operation operation_;
    std::string path_;
    fs::Error cause_;
    std::string keptCopy_;
};

// The system's words for a cause; empty for none.
std::string SystemReason(const fs::Error& cause);

}  // namespace piko
