// One export on a thread of its own, so that the window goes on repainting and can stop it. The
// engine is used from that thread only; the window reads the progress and asks for the stop
// through atomics, and learns of the end from a message posted to it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "export.h"
#include "export_report.h"
#include "source_resolution.h"

namespace piko::win32 {

// RunResolvedExport's signature: the seam through which the window reaches the engine.
using Exporter =
    std::function<ExportReport(const ResolvedSource&, const std::string&, ExportObserver*)>;

struct ExportProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0 while not known
};

class BackgroundExport {
  public:
    // Starts the export at once; `window` gets PIKO_WM_EXPORT_ENDED when it has ended.
    BackgroundExport(const Exporter& exporter, ResolvedSource source, std::string destination,
                     HWND window);
    // Asks the export to stop and waits for it to end: the engine then leaves no temporary file.
    ~BackgroundExport();
    BackgroundExport(const BackgroundExport&) = delete;
    BackgroundExport& operator=(const BackgroundExport&) = delete;

    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    ExportProgress Progress() const;
    // Waits for the thread; the report is valid then.
    const ExportReport& Finish();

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

}  // namespace piko::win32
