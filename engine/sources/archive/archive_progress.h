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
    // `done` of `total` steps of the writing, the second half.
    void Share(std::uint64_t done, std::uint64_t total) {
        const std::uint64_t share =
            total == 0 ? size_
                       : static_cast<std::uint64_t>(static_cast<long double>(size_) * done / total);
        run_.Progress(size_ + std::min(share, size_), 2 * size_);
    }

  private:
    ExportRun& run_;
    std::uint64_t size_;
};

}  // namespace piko
