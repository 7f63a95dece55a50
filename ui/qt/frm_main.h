// The main window: the format, the source and the destination, and the Run button.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_export.h"
#include "export.h"
#include "window_model.h"

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace piko {

class ExportProgressDialog;
class Pickers;

// A path as the engine and the file system take it.
std::string ToNativePath(const QString& path);

// The window shows the model's decisions (WindowModel) and keeps the layout, the wiring, the
// export's thread and the input it blocks meanwhile.
class frmMain : public QMainWindow, private WindowView {
    Q_OBJECT

  public:
    // Built hidden, as the program loads it. `pickers` (not owned) defaults to the real dialogs,
    // `exporter` to the engine's RunResolvedExport.
    explicit frmMain(Pickers* pickers = nullptr, Exporter exporter = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up. An empty command line shows the window in the new format and returns nothing;
    // otherwise the command-line mode runs, the window is never shown, and the result is the
    // program's exit status.
    std::optional<int> Form_Load(const std::vector<std::string>& commandLine);

    // The handlers, one per control or menu item.
    void cboSelectedProgram_Click();
    void mnuFileNewPIKO_Click();
    void mnuFileOldPIKO_Click();
    void cmdSrcFile_Click();
    void cmdDstFile_Click();
    void cmdExecute_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();

    SourceKind Format() const { return model_.Format(); }
    // An export started by Run has not yet been told.
    bool ExportRunning() const { return export_ != nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // During an export: stops it, and the window goes when the export has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildControls(QWidget* client);
    void UseCaptionFont();
    bool DropLocalPath(QLineEdit* box, QEvent* event);
    bool BlocksInput(QObject* watched, QEvent* event) const;
    bool PressedByEnter(QObject* watched, QEvent* event);
    void StartExport(const ExportRequest& request);
    void ExportFinished();
    void EndExport();
    // While an export runs every control and menu is reported, and drawn, as taking no input.
    void TakeInput(bool take);

    // WindowView
    void ShowFormat(SourceKind kind) override;
    std::string SourceText() const override { return PathIn(txtSrcFile, sourceBytes_); }
    void SetSourceText(const std::string& path) override {
        SetPath(txtSrcFile, sourceBytes_, path);
    }
    std::string DestinationText() const override { return PathIn(txtDstFile, destinationBytes_); }
    void SetDestinationText(const std::string& path) override {
        SetPath(txtDstFile, destinationBytes_, path);
    }
    MessageAnswer ShowBox(const WindowMessage& message) override;
    std::optional<std::size_t> ChooseTree(const std::string& container, bool archive,
                                          const std::vector<std::string>& parts) override;

    // A box shows a path decoded; the bytes it was set to are kept for as long as it shows them.
    struct ShownPath {
        QString shown;
        std::string bytes;
    };
    static std::string PathIn(const QLineEdit* box, const ShownPath& kept);
    static void SetPath(QLineEdit* box, ShownPath& kept, const std::string& path);

    Pickers& pickers_;
    Exporter exporter_;
    WindowModel model_{*this};
    ShownPath sourceBytes_;
    ShownPath destinationBytes_;
    std::unique_ptr<BackgroundExport> export_;
    std::unique_ptr<ExportProgressDialog> progress_;
    // Closed during an export: the window goes without a box when the export has ended.
    bool closeWhenEnded_ = false;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileNewPIKO = nullptr;
    QAction* mnuFileOldPIKO = nullptr;
    QAction* mnuFilBar1 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;

    QLabel* lblSelectedProgram = nullptr;
    QComboBox* cboSelectedProgram = nullptr;
    QLabel* lblSrcFile = nullptr;
    QLineEdit* txtSrcFile = nullptr;
    QPushButton* cmdSrcFile = nullptr;
    QLabel* lblDstFile = nullptr;
    QLineEdit* txtDstFile = nullptr;
    QPushButton* cmdDstFile = nullptr;
    QPushButton* cmdExecute = nullptr;
};

}  // namespace piko
