/*
 * Builds an ExportError for reading the archive at its path, and keeps the problem, entry and
 * detail beside it.
 */
#include "archive_error.h"

namespace piko {

ArchiveError::ArchiveError(Problem problem, std::string archive, std::string entry,
                           std::string detail, int errorNumber)
    : ExportError(Operation::ReadSource, std::move(archive), errorNumber),
      problem_(problem),
      entry_(std::move(entry)),
      detail_(std::move(detail)) {}

}  // namespace piko
