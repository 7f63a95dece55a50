/*
 * Runs one export on a thread of its own, publishes its progress through atomics, and on
 * destruction asks it to stop and joins the thread.
 */
#include "export_thread.h"

#include <utility>

namespace piko {

void ExportThread::Observer::Progress(std::uint64_t done, std::uint64_t total) {
    // Total first: a reader never sees more done than the total it reads after it.
    owner_.total_.store(total, std::memory_order_relaxed);
    owner_.done_.store(done, std::memory_order_release);
}

ExportThread::ExportThread(const Exporter& exporter, ResolvedSource source, std::string destination,
                           std::function<void()> ended) {
    thread_ = std::thread([this, exporter, ended = std::move(ended), source = std::move(source),
                           destination = std::move(destination)] {
        report_ = exporter(source, destination, &observer_);
        ended();
    });
}

ExportThread::~ExportThread() {
    RequestStop();
    Wait();
}

void ExportThread::Wait() {
    if (thread_.joinable()) thread_.join();
}

ExportProgress ExportThread::Progress() const {
    // Done is read first: its acquire load pairs with the release store in the observer, so the
    // total read next is at least as recent as the one stored before that done.
    const std::uint64_t done = done_.load(std::memory_order_acquire);
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    return {done, total};
}

}  // namespace piko
