// One export on a thread of its own, so that a window goes on answering and can stop it. The
// engine is used from that thread only; the window reads the progress and asks for the stop
// through atomics, and learns of the end from the `ended` call, which each toolkit turns into an
// event on the window's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "export.h"
#include "export_report.h"
#include "source_resolution.h"

namespace piko {

// RunResolvedExport's signature: the seam through which a window reaches the engine. The source
// is resolved already; the export reads it as it is.
using Exporter =
    std::function<ExportReport(const ResolvedSource&, const std::string&, ExportObserver*)>;

struct ExportProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0 while not known
};

class ExportThread {
  public:
    // Starts the export at once; `ended` is called on the export's thread once the report is
    // there.
    ExportThread(const Exporter& exporter, ResolvedSource source, std::string destination,
                 std::function<void()> ended);
    // Asks the export to stop and waits for it to end: the engine then leaves no temporary file.
    ~ExportThread();
    ExportThread(const ExportThread&) = delete;
    ExportThread& operator=(const ExportThread&) = delete;

    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    // Blocks until the export has ended.
    void Wait();
    ExportProgress Progress() const;
    // Valid once `ended` has been called, or after Wait.
    const ExportReport& Report() const { return report_; }

  private:
    class Observer : public ExportObserver {
      public:
        explicit Observer(ExportThread& owner) : owner_(owner) {}
        void Progress(std::uint64_t done, std::uint64_t total) override;
        bool StopRequested() override { return owner_.stop_.load(std::memory_order_relaxed); }

      private:
        ExportThread& owner_;
    };

    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    Observer observer_{*this};
    ExportReport report_;
    std::thread thread_;
};

}  // namespace piko
