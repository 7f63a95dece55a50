#include "background_export.h"

#include <QMetaObject>
#include <utility>

namespace piko {

void BackgroundExport::Observer::Progress(std::uint64_t done, std::uint64_t total) {
    // Total first: a reader never sees more done than the total it reads after it.
    owner_.total_.store(total, std::memory_order_relaxed);
    owner_.done_.store(done, std::memory_order_release);
}

BackgroundExport::BackgroundExport(const Exporter& exporter, ResolvedSource source,
                                   std::string destination, QObject* parent)
    : QObject(parent) {
    thread_ = std::thread(
        [this, exporter, source = std::move(source), destination = std::move(destination)] {
            report_ = exporter(source, destination, &observer_);
            // Queued to the thread this object lives on; dropped if the object is gone by then.
            QMetaObject::invokeMethod(this, &BackgroundExport::Finished, Qt::QueuedConnection);
        });
}

BackgroundExport::~BackgroundExport() {
    RequestStop();
    Wait();
}

void BackgroundExport::Wait() {
    if (thread_.joinable()) thread_.join();
}

ExportProgress BackgroundExport::Progress() const {
    const std::uint64_t done = done_.load(std::memory_order_acquire);
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    return {done, total};
}

}  // namespace piko
