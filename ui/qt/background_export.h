// One export on a thread of its own, so that the window goes on repainting and can stop it. The
// engine is used from that thread only; the window reads the progress and asks for the stop
// through atomics, and learns of the end from Finished on its own thread.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "export.h"
#include "export_report.h"
#include "source_resolution.h"

namespace piko {

// RunResolvedExport's signature: the seam through which the window reaches the engine. The source
// is resolved already; the export reads it as it is.
using Exporter =
    std::function<ExportReport(const ResolvedSource&, const std::string&, ExportObserver*)>;

struct ExportProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0 while not known
};

class BackgroundExport : public QObject {
    Q_OBJECT

  public:
    // Starts the export at once.
    BackgroundExport(const Exporter& exporter, ResolvedSource source, std::string destination,
                     QObject* parent = nullptr);
    // Asks the export to stop and waits for it to end: the engine then leaves no temporary file.
    ~BackgroundExport() override;
    BackgroundExport(const BackgroundExport&) = delete;
    BackgroundExport& operator=(const BackgroundExport&) = delete;

    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    // Blocks until the export has ended (Finished may still be on its way).
    void Wait();
    ExportProgress Progress() const;
    // Valid once Finished has been emitted.
    const ExportReport& Report() const { return report_; }

  signals:
    void Finished();

  private:
    class Observer : public ExportObserver {
      public:
        explicit Observer(BackgroundExport& owner) : owner_(owner) {}
        void Progress(std::uint64_t done, std::uint64_t total) override;
        bool StopRequested() override { return owner_.stop_.load(std::memory_order_relaxed); }

      private:
        BackgroundExport& owner_;
    };

    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    Observer observer_{*this};
    ExportReport report_;
    std::thread thread_;
};

}  // namespace piko
