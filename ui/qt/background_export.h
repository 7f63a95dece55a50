// The export thread of the window model (export_thread.h) as a Qt object: its end comes to the
// window as Finished, on the window's own thread.
#pragma once

#include <QObject>
#include <string>

#include "export_thread.h"

namespace piko {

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

    void RequestStop() { thread_.RequestStop(); }
    bool StopRequested() const { return thread_.StopRequested(); }
    // Blocks until the export has ended (Finished may still be on its way).
    void Wait() { thread_.Wait(); }
    ExportProgress Progress() const { return thread_.Progress(); }
    // Valid once Finished has been emitted.
    const ExportReport& Report() const { return thread_.Report(); }

  signals:
    void Finished();

  private:
    ExportThread thread_;
};

}  // namespace piko
