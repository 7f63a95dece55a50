// Keeps the data of archive entries that the document needs later than the archive brings them:
// the first few megabytes in memory, the rest in one unnamed temporary file that vanishes with the
// process. Each kept entry is one span, read back as often as it is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "byte_source.h"
#include "export_run.h"
#include "temporary_file.h"

namespace piko {

struct SpoolSpan {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
};

class ArchiveSpool {
  public:
    // Bytes kept in memory before the temporary file is begun.
    static constexpr std::uint64_t kMemoryLimit = 8 * 1024 * 1024;

    ArchiveSpool() = default;
    ArchiveSpool(const ArchiveSpool&) = delete;
    ArchiveSpool& operator=(const ArchiveSpool&) = delete;

    // Appends bytes behind those kept so far. Raises ArchiveError (TemporaryFile) when the
    // temporary file cannot be made or written.
    void Append(const char* data, std::size_t size);
    std::uint64_t size() const { return size_; }

    // The bytes of a span; `run` is asked whether to stop after every block.
    std::unique_ptr<ByteSource> Open(SpoolSpan span, ExportRun& run) const;

  private:
    friend class SpoolByteSource;
    std::size_t ReadAt(std::uint64_t at, char* buffer, std::size_t size) const;
    void WriteFile(const char* data, std::size_t size);

    std::string memory_;
    TemporaryFile file_;
    std::string folder_;  // of the temporary file, for messages
    std::uint64_t size_ = 0;
};

}  // namespace piko
