/*
 * Reads a descriptor it owns straight into the caller's buffer, turning a negative result into an
 * ExportError that carries errno and the path.
 */
#include "byte_source.h"

#include <cerrno>

#include "export_error.h"

namespace piko {

FileByteSource::FileByteSource(fs::UniqueFd fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)) {}

std::size_t FileByteSource::Read(char* buffer, std::size_t size) {
    const long n = fs::Read(fd_.get(), buffer, size);
    if (n < 0) throw ExportError(ExportError::Operation::ReadSource, path_, errno);
    return static_cast<std::size_t>(n);
}

}  // namespace piko
