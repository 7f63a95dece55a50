#include "export_progress_dialog.h"

#include <QApplication>
#include <QProgressBar>
#include <limits>

#include "background_export.h"
#include "qt_message_box.h"

namespace piko {

ExportProgressDialog::ExportProgressDialog(BackgroundExport& job, QWidget* owner)
    : QProgressDialog(owner), job_(job), bar_(new QProgressBar(this)) {
    setObjectName("exportProgress");
    UseFixedDialogFrame(this);
    setWindowTitle(QString::fromUtf8("エクスポート"));
    const QString state = QString::fromUtf8("エクスポートしています...");
    setLabelText(state);
    setCancelButtonText(QString::fromUtf8("キャンセル"));
    // Not modal: the window drops its own input during an export, and a modal dialog would keep
    // the window system's close request from reaching the window.
    setWindowModality(Qt::NonModal);
    // The bar is driven from here, never through setValue(): that decides on its own when to show
    // the dialog.
    setBar(bar_);
    // A screen reader names the bar by what it measures and tells its value.
    bar_->setAccessibleName(state);
    setAccessibleDescription(state);
    bar_->setRange(0, 0);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(std::numeric_limits<int>::max());
    connect(this, &QProgressDialog::canceled, this, [this] { job_.RequestStop(); });
    connect(this, &QDialog::rejected, this, [this] { job_.RequestStop(); });

    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] { ShowNow(); });
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { Refresh(); });
    showTimer_.start(kShowDelayMs);
    hide();
}

ExportProgressDialog::~ExportProgressDialog() {
    if (arrowCursor_) QApplication::restoreOverrideCursor();
}

void ExportProgressDialog::ShowNow() {
    if (job_.StopRequested()) return;
    Refresh();
    // The export's busy cursor stays on the window; the dialog must be pointed at to cancel.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    arrowCursor_ = true;
    // Fixed like every other dialog of the program: nothing to maximise.
    setFixedSize(sizeHint());
    show();
    // The keyboard's Escape and a screen reader go to the dialog, not to the window below.
    activateWindow();
    refreshTimer_.start(kRefreshMs);
}

void ExportProgressDialog::Refresh() {
    const ExportProgress progress = job_.Progress();
    if (progress.total == 0) {
        bar_->setRange(0, 0);  // a busy bar until the total is known
        return;
    }
    const std::uint64_t done = progress.done < progress.total ? progress.done : progress.total;
    bar_->setRange(0, kSteps);
    bar_->setValue(static_cast<int>(static_cast<double>(done) / progress.total * kSteps));
}

}  // namespace piko
