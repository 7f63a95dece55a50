/*
 * Builds the text and the fields of an export's error. Constructors given an error number first
 * turn it into an fs::Error, and every path ends in the one constructor that takes a cause and a
 * kept copy. SystemReason supplies the words for both what() and reason(), so the two agree.
 */
#include "export_error.h"

#include <cstring>

namespace piko {

namespace {

// Only the path, the cause and a kept copy: what failed is told by the operation, in the front
// end's words.
std::string Summary(const std::string& path, const fs::Error& cause, const std::string& keptCopy) {
    // With ENOENT, "a.txt" becomes "a.txt: " and the system's words; with no cause the path stands
    // alone.
    const std::string reason = SystemReason(cause);
    std::string text = reason.empty() ? path : path + ": " + reason;
    if (!keptCopy.empty()) text += "; the complete document is kept in " + keptCopy;
    return text;
}

}  // namespace

std::string SystemReason(const fs::Error& cause) {
    // Has to be asked first: such an error has the number 0 and would otherwise give no words.
    if (cause.notRegularFile()) return "not a regular file";
    if (cause.number() == 0) return std::string();
    return std::strerror(cause.number());
}

ExportError::ExportError(Operation operation, std::string path, fs::Error cause)
    : ExportError(operation, std::move(path), cause, std::string()) {}

// The base is initialised before the members, so Summary reads path and keptCopy before they are
// moved from.
ExportError::ExportError(Operation operation, std::string path, fs::Error cause,
                         std::string keptCopy)
    : std::runtime_error(Summary(path, cause, keptCopy)),
      operation_(operation),
      path_(std::move(path)),
      cause_(cause),
      keptCopy_(std::move(keptCopy)) {}

ExportError::ExportError(Operation operation, std::string path, int errorNumber)
    : ExportError(operation, std::move(path),
                  errorNumber == 0 ? fs::Error() : fs::Error::System(errorNumber)) {}

ExportError::ExportError(Operation operation, std::string path, int errorNumber,
                         std::string keptCopy)
    : ExportError(operation, std::move(path),
                  errorNumber == 0 ? fs::Error() : fs::Error::System(errorNumber),
                  std::move(keptCopy)) {}

ExportError ExportError::InArchive(Operation operation, std::string archive, std::string entry,
                                   std::string detail, int errorNumber) {
    // The text of what() is fixed here, from the archive's path and the number; entry and detail,
    // set afterwards, are reached only through their accessors.
    ExportError error(operation, std::move(archive), errorNumber);
    error.entry_ = std::move(entry);
    error.detail_ = std::move(detail);
    return error;
}

std::string ExportError::reason() const { return SystemReason(cause_); }

}  // namespace piko
