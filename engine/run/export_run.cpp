#include "export_run.h"

#include <algorithm>

namespace piko {

void ExportRun::Progress(std::uint64_t done, std::uint64_t total) {
    done_ = next_ = done;
    size_ = 0;
    total_ = total;
    if (observer_ == nullptr) return;
    reported_ = done * kProgressPerStep;
    observer_->Progress(reported_, total * kProgressPerStep);
    if (observer_->StopRequested()) throw ExportCancelled{};
}

void ExportRun::CheckStop() {
    if (observer_ != nullptr && observer_->StopRequested()) throw ExportCancelled{};
}

void ExportRun::BlockRead(std::uint64_t reached) {
    if (observer_ == nullptr) return;
    if (next_ > done_ && size_ > 0) {
        // A fraction is all a progress bar needs; in floating point no product overflows.
        const double read = static_cast<double>(std::min(reached, size_)) / size_;
        const auto inside = static_cast<std::uint64_t>(
            static_cast<double>((next_ - done_) * kProgressPerStep) * read);
        const std::uint64_t done = done_ * kProgressPerStep + inside;
        // Only a move is told: a small file, read in one block, tells nothing.
        if (done > reported_) {
            reported_ = done;
            observer_->Progress(done, total_ * kProgressPerStep);
        }
    }
    if (observer_->StopRequested()) throw ExportCancelled{};
}

}  // namespace piko
