/*
 * Passes progress to the observer and turns its stop request into ExportCancelled; without an
 * observer, both calls do nothing.
 */
#include "export_run.h"

namespace piko {

void ExportRun::Progress(std::uint64_t done, std::uint64_t total) {
    if (observer_ == nullptr) return;
    observer_->Progress(done, total);
    if (observer_->StopRequested()) throw ExportCancelled{};
}

void ExportRun::CheckStop() {
    if (observer_ != nullptr && observer_->StopRequested()) throw ExportCancelled{};
}

}  // namespace piko
