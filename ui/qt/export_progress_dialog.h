// The progress of a running export: a dialog over the window, shown only once the export
// has lasted kShowDelayMs, so that a short export shows nothing but the busy cursor. Its cancel
// button, Escape and its close box ask the export to stop.
#pragma once

#include <QProgressDialog>
#include <QTimer>

class QProgressBar;

namespace piko {

class BackgroundExport;

class ExportProgressDialog : public QProgressDialog {
    Q_OBJECT

  public:
    static constexpr int kShowDelayMs = 500;
    static constexpr int kRefreshMs = 100;
    // The bar's range when the total is known: any total maps onto it.
    static constexpr int kSteps = 1000;

    // Hidden until the delay has passed; `job` must outlive the dialog.
    ExportProgressDialog(BackgroundExport& job, QWidget* owner);
    ~ExportProgressDialog() override;

  private:
    void ShowNow();
    void Refresh();

    BackgroundExport& job_;
    QProgressBar* bar_;
    QTimer showTimer_;
    QTimer refreshTimer_;
    bool arrowCursor_ = false;
};

}  // namespace piko
