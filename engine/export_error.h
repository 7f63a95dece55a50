// The one error an export raises: the document could not be written, a source file the probes
// found could not be read, or the export would have destroyed its own source.
#pragma once

#include <stdexcept>
#include <string>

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
    };

    ExportError(Operation operation, std::string path, int errorNumber);
    // RewriteIncomplete: also the file that holds the complete document.
    ExportError(Operation operation, std::string path, int errorNumber, std::string keptCopy);

    Operation operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }
    // The complete document's file, kept where the destination could not take it whole; empty
    // for every other operation.
    const std::string& keptCopy() const { return keptCopy_; }
    // The system's reason, as strerror gives it; empty for SourceIsDestination.
    std::string reason() const;

  private:
    Operation operation_;
    std::string path_;
    int errorNumber_;
    std::string keptCopy_;
};

// The text for the user (UTF-8, one line): what failed, the path and the reason, in Japanese.
std::string DescribeExportError(const ExportError& error);

}  // namespace piko
