#include "export_error.h"

#include <cstring>

namespace piko {

namespace {

// Only the path and the cause: what failed is told by the operation, in the front end's words.
std::string Summary(const std::string& path, const fs::Error& cause) {
    const std::string reason = SystemReason(cause);
    return reason.empty() ? path : path + ": " + reason;
}

}  // namespace

std::string SystemReason(const fs::Error& cause) {
    if (cause.notRegularFile()) return "not a regular file";
    if (cause.number() == 0) return std::string();
    return std::strerror(cause.number());
}

ExportError::ExportError(Operation operation, std::string path, fs::Error cause)
    : std::runtime_error(Summary(path, cause)),
      operation_(operation),
      path_(std::move(path)),
      cause_(cause) {}

ExportError::ExportError(Operation operation, std::string path, int errorNumber)
    : ExportError(operation, std::move(path),
                  errorNumber == 0 ? fs::Error() : fs::Error::System(errorNumber)) {}

std::string ExportError::reason() const { return SystemReason(cause_); }

}  // namespace piko
