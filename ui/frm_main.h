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

// The path with ".fk" appended unless its last three characters, with the ASCII letters
// lower-cased, are ".fk". A path shorter than that always gets the extension.
QString WithDocumentExtension(const QString& path);

// A path as the engine and the file system take it.
std::string ToNativePath(const QString& path);

class frmMain : public QMainWindow {
    Q_OBJECT

  public:
    // Built hidden, as the program loads it. `pickers` (not owned) defaults to the real dialogs,
    // `exporter` to the engine's RunExport.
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

    SourceKind Format() const { return format_; }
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
    void SetFormat(SourceKind kind);
    void TakeSource(const QString& path);
    void TakeDestination(const QString& path);
    bool Droppable(QLineEdit* box, const QString& path) const;
    bool DropLocalPath(QLineEdit* box, QEvent* event);
    bool BlocksInput(QObject* watched, QEvent* event) const;
    bool PressedByEnter(QObject* watched, QEvent* event);
    void StartExport(const std::string& source, const std::string& destination);
    void ExportFinished();
    void EndExport();

    Pickers& pickers_;
    Exporter exporter_;
    // The selected format; the list, the menu's check marks and the source label show it.
    SourceKind format_ = SourceKind::New;
    std::unique_ptr<BackgroundExport> export_;
    std::string exportDestination_;  // of the running export, for a tree chosen from an archive
    // The last path a drag brought and whether it is an archive: a drag asks on every move, and
    // the answer opens the file.
    mutable QString draggedPath_;
    mutable bool draggedArchive_ = false;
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
