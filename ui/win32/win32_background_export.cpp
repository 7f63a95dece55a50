/*
 * The constructor starts a thread that runs the exporter, stores its report and then posts the end
 * message. Meanwhile the owner polls the atomics for progress; it gets the report through Finish,
 * which joins the thread first.
 */
#include "win32_background_export.h"

#include <utility>

#include "win32_ids.h"

namespace piko::win32 {

void BackgroundExport::Observer::Progress(std::uint64_t done, std::uint64_t total) {
    // Total first: a reader never sees more done than the total it reads after it.
    owner_.total_.store(total, std::memory_order_relaxed);
    owner_.done_.store(done, std::memory_order_release);
}

BackgroundExport::BackgroundExport(const Exporter& exporter, ResolvedSource source,
                                   std::string destination, HWND window) {
    // The thread works on its own copies of the exporter, source and destination, so the caller's
    // may go. It also uses `this`, which is why the destructor must join.
    thread_ = std::thread(
        [this, exporter, window, source = std::move(source), destination = std::move(destination)] {
            report_ = exporter(source, destination, &observer_);
            PostMessageW(window, PIKO_WM_EXPORT_ENDED, 0, 0);
        });
}

BackgroundExport::~BackgroundExport() {
    // Asked before the join, which would otherwise wait for the whole export.
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

const ExportReport& BackgroundExport::Finish() {
    if (thread_.joinable()) thread_.join();
    return report_;
}

ExportProgress BackgroundExport::Progress() const {
    // Acquire pairs with the observer's release, so the total stored before this `done` is visible
    // to the next load.
    const std::uint64_t done = done_.load(std::memory_order_acquire);
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    return {done, total};
}

}  // namespace piko::win32
