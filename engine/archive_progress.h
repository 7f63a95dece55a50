// Progress of an export from an archive: the archive read once, then the kept data replayed.
#pragma once

#include <algorithm>
#include <cstdint>

#include "export_run.h"

namespace piko {

// Progress over the whole export: the archive read once, then the kept data replayed; each half
// counts as many units as the archive has bytes.
class ArchiveProgress {
  public:
    ArchiveProgress(ExportRun& run, std::uint64_t size)
        : run_(run), size_(std::max<std::uint64_t>(size, 1)) {}

    void Read(std::uint64_t consumed) { run_.Progress(std::min(consumed, size_), 2 * size_); }
    void StartWriting(std::uint64_t kept) { kept_ = kept; }
    void Written(std::uint64_t bytes) {
        replayed_ += bytes;
        const std::uint64_t share =
            kept_ == 0
                ? size_
                : static_cast<std::uint64_t>(static_cast<long double>(size_) * replayed_ / kept_);
        run_.Progress(size_ + std::min(share, size_), 2 * size_);
    }

  private:
    ExportRun& run_;
    std::uint64_t size_;
    std::uint64_t kept_ = 0;
    std::uint64_t replayed_ = 0;
};

}  // namespace piko
