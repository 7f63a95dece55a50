/*
 * Lets the user choose a PIKO data format, a source and a destination, and exports the source as a
 * Fennick file. Paths can be typed, picked in a dialog or dropped on a box; whichever way they
 * came, the Run button reads the text of the two boxes. The format is held in the check marks of
 * the two menu items, and the list, the marks and the source caption change together. The
 * constructor leaves the window hidden with nothing selected in the list; Form_Load must follow,
 * to show it or to run the command line instead.
 */
#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRect>
#include <QUrl>
#include <exception>
#include <new>

#include "command_line.h"
#include "export_report.h"
#include "file_probes.h"
#include "frm_about.h"
#include "message_box.h"
#include "pickers.h"
#include "program_identity.h"
#include "twips.h"
#include "version.h"

namespace piko {

namespace {

// Both captions carry the access key C, so the key reaches cmdSrcFile in either format.
const char* const kFolderCaption = "PIKOツリー情報フォルダ(&C):";
const char* const kFileCaption = "PIKOツリー情報ファイル(&C):";

// The folder browser's option bits: do not go below the domain. It also offers folders without a
// local path, for which the browser returns nothing.
constexpr int kBrowseFlags = 2;

void ShowError(const std::string& text) { ShowMessage(text, "エラー", MessageStyle::Error); }

// Shown over the whole program for as long as an export runs. The export keeps the event loop
// from running, so the new cursor is sent to the display at once.
class BusyCursor {
  public:
    // User input is left out of this round of events, so a second click on the Run button cannot
    // start another export from inside the first.
    BusyCursor() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Override cursors form a stack, so each one set needs exactly one restore. Doing it here
    // covers every way out of the scope, and the deleted copies prevent a second restore.
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The local path of the first local file or folder a drag carries; empty when it carries none.
QString LocalPathOf(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

// "tree.FK" ends in ".FK", which becomes ".fk" for the comparison only, so the path comes back as
// typed. "tree.txt" becomes "tree.txt.fk". An empty path would become ".fk", so callers test for
// empty first.
QString WithDocumentExtension(const QString& path) {
    QString last = path.right(3);
    for (QChar& c : last) {
        // Only A to Z are shifted, so the result does not depend on the locale.
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return last == u".fk" ? path : path + QStringLiteral(".fk");
}

std::string ToNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The window keeps a reference to the pickers, so an object passed in must outlive it.
frmMain::frmMain(Pickers* pickers, QWidget* parent)
    : QMainWindow(parent), pickers_(pickers != nullptr ? *pickers : SystemPickers()) {
    setObjectName("frmMain");
    setWindowTitle(QString::fromUtf8(version::kProductName));
    setWindowIcon(ProgramIcon());
    // A single fixed border: a title bar with the system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    UseLayoutFont(this);
    BuildMenus();
    auto* client = new QWidget(this);
    client->setObjectName("client");
    // The controls are placed by hand inside this size: the buttons end at 5040 + 1035 = 6075 of
    // 6255 twips across, and the Run button at 2100 + 315 = 2415 of 2610 down. A control moved
    // past these limits is cut off.
    client->setFixedSize(TwipsToPixels(6255), TwipsToPixels(2610));
    BuildControls(client);
    setCentralWidget(client);
    // The window is exactly the menu bar over the client area, however tall the menu bar is.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMain::BuildMenus() {
    mnuFile = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    mnuFile->setObjectName("mnuFile");
    mnuFileNewPIKO =
        mnuFile->addAction(QString::fromUtf8("PIKOベータ版のデータをエクスポート (&B)"));
    mnuFileNewPIKO->setObjectName("mnuFileNewPIKO");
    // The two format items are not in an action group, so Qt does not keep them exclusive;
    // SetFormat and cboSelectedProgram_Click set both marks each time. The new format starts
    // checked, which matches the first source caption.
    mnuFileNewPIKO->setCheckable(true);
    mnuFileNewPIKO->setChecked(true);
    mnuFileOldPIKO = mnuFile->addAction(QString::fromUtf8("旧PIKOのデータをエクスポート(&O)"));
    mnuFileOldPIKO->setObjectName("mnuFileOldPIKO");
    mnuFileOldPIKO->setCheckable(true);
    mnuFilBar1 = mnuFile->addSeparator();
    mnuFilBar1->setObjectName("mnuFilBar1");
    mnuFileExit = mnuFile->addAction(QString::fromUtf8("終了(&X)"));
    mnuFileExit->setObjectName("mnuFileExit");

    mnuHelp = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
    mnuHelp->setObjectName("mnuHelp");
    mnuHelpAbout = mnuHelp->addAction(QString::fromUtf8("バージョン情報(&A)"));
    mnuHelpAbout->setObjectName("mnuHelpAbout");

    // The triggered signal comes from the user's choice and not from setChecked, so the handlers
    // can set the marks without calling themselves again.
    connect(mnuFileNewPIKO, &QAction::triggered, this, [this] { mnuFileNewPIKO_Click(); });
    connect(mnuFileOldPIKO, &QAction::triggered, this, [this] { mnuFileOldPIKO_Click(); });
    connect(mnuFileExit, &QAction::triggered, this, [this] { mnuFileExit_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
}

void frmMain::BuildControls(QWidget* client) {
    // The three helpers below give each control to the client widget, which owns and deletes it;
    // the rectangles are relative to that widget.
    auto label = [client](const char* name, const char* caption, QRect place) {
        auto* l = new QLabel(QString::fromUtf8(caption), client);
        l->setObjectName(name);
        l->setGeometry(place);
        return l;
    };
    auto button = [client](const char* name, const char* caption, QRect place) {
        auto* b = new QPushButton(QString::fromUtf8(caption), client);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    auto textBox = [client](const char* name, QRect place) {
        auto* t = new QLineEdit(client);
        t->setObjectName(name);
        t->setGeometry(place);
        return t;
    };

    lblSelectedProgram =
        label("lblSelectedProgram", "エクスポートするデータ(&D):", TwipsRect(180, 180, 2055, 195));
    cboSelectedProgram = new QComboBox(client);
    cboSelectedProgram->setObjectName("cboSelectedProgram");
    cboSelectedProgram->setEditable(false);
    cboSelectedProgram->setGeometry(TwipsRect(2400, 120, 2055, 300));
    // The order matters: index 0 is the new format and index 1 the old one, both in
    // cboSelectedProgram_Click and in SetFormat.
    cboSelectedProgram->addItem(QString::fromUtf8("PIKOベータ版"));
    cboSelectedProgram->addItem(QString::fromUtf8("旧PIKO(ver0.94以前)"));
    // Nothing is selected until start-up selects the first item, which sets the format.
    cboSelectedProgram->setCurrentIndex(-1);
    lblSrcFile = label("lblSrcFile", kFolderCaption, TwipsRect(180, 720, 2715, 195));
    txtSrcFile = textBox("txtSrcFile", TwipsRect(120, 960, 4755, 270));
    cmdSrcFile = button("cmdSrcFile", "参照(&R)", TwipsRect(5040, 900, 1035, 315));
    lblDstFile = label("lblDstFile", "Fennickファイル(&T):", TwipsRect(180, 1320, 2235, 195));
    txtDstFile = textBox("txtDstFile", TwipsRect(120, 1530, 4755, 270));
    cmdDstFile = button("cmdDstFile", "参照(&F)", TwipsRect(5040, 1500, 1035, 315));
    cmdExecute = button("cmdExecute", "実行(&E)", TwipsRect(5040, 2100, 1035, 315));

    // A label's access key moves the focus to the control after it in the tab order, and does
    // nothing more: it never presses a button.
    lblSrcFile->setBuddy(cmdSrcFile);
    lblDstFile->setBuddy(cmdDstFile);
    lblSelectedProgram->setBuddy(cboSelectedProgram);
    for (QLabel* l : {lblSrcFile, lblDstFile, lblSelectedProgram}) l->installEventFilter(this);

    FitCaptions();

    // Each call puts its second control right after its first, so the chain is built from front to
    // back: source button, destination button, Run, destination box, source box, format list.
    QWidget::setTabOrder(cmdSrcFile, cmdDstFile);
    QWidget::setTabOrder(cmdDstFile, cmdExecute);
    QWidget::setTabOrder(cmdExecute, txtDstFile);
    QWidget::setTabOrder(txtDstFile, txtSrcFile);
    QWidget::setTabOrder(txtSrcFile, cboSelectedProgram);
    cmdSrcFile->setFocus();

    // The filter sees drags before the boxes do, so a dropped file replaces the whole text instead
    // of being inserted into it as a URL.
    txtSrcFile->installEventFilter(this);
    txtDstFile->installEventFilter(this);

    // Connected only after the list is filled and its index reset, so that building the window
    // does not run the handler.
    connect(cboSelectedProgram, &QComboBox::currentIndexChanged, this,
            [this] { cboSelectedProgram_Click(); });
    connect(cmdSrcFile, &QPushButton::clicked, this, [this] { cmdSrcFile_Click(); });
    connect(cmdDstFile, &QPushButton::clicked, this, [this] { cmdDstFile_Click(); });
    connect(cmdExecute, &QPushButton::clicked, this, [this] { cmdExecute_Click(); });
}

// Gives each caption the room up to the control on its right, less a gap of 60 twips. For the
// source that is 5040 - 180 - 60 = 4800 twips, apart from rounding to pixels. It must run again
// whenever the source caption changes, because the two texts differ in length.
void frmMain::FitCaptions() {
    const int gap = TwipsToPixels(60);
    FitCaption(lblSelectedProgram, cboSelectedProgram->x() - lblSelectedProgram->x() - gap);
    FitCaption(lblSrcFile, cmdSrcFile->x() - lblSrcFile->x() - gap);
    FitCaption(lblDstFile, cmdDstFile->x() - lblDstFile->x() - gap);
}

std::optional<int> frmMain::Form_Load(const std::vector<std::string>& commandLine) {
    if (commandLine.empty()) {
        // Going from -1 to 0 is a change of index, so cboSelectedProgram_Click runs here and sets
        // the caption and the marks before the window appears.
        cboSelectedProgram->setCurrentIndex(0);
        show();
        cmdSrcFile->setFocus();
        return std::nullopt;
    }
    const int status = RunCommandLine(commandLine);
    close();
    return status;
}

// Runs for a choice in the list and also when code changes the index. The source is cleared
// because one format takes a folder and the other a file; the destination suits both and stays.
// Index -1 changes nothing.
void frmMain::cboSelectedProgram_Click() {
    switch (cboSelectedProgram->currentIndex()) {
        case 0:
            lblSrcFile->setText(QString::fromUtf8(kFolderCaption));
            FitCaptions();
            mnuFileNewPIKO->setChecked(true);
            mnuFileOldPIKO->setChecked(false);
            txtSrcFile->clear();
            break;
        case 1:
            lblSrcFile->setText(QString::fromUtf8(kFileCaption));
            FitCaptions();
            mnuFileNewPIKO->setChecked(false);
            mnuFileOldPIKO->setChecked(true);
            txtSrcFile->clear();
            break;
        default:
            break;
    }
}

// Choosing a checkable item toggles its mark before the handler runs, so choosing the current
// format again would leave it unchecked; both marks are therefore set outright. In that case the
// index does not change and the list's handler stays silent, which is why the whole state is set
// here too. The source is cleared even then.
void frmMain::SetFormat(bool newFormat) {
    lblSrcFile->setText(QString::fromUtf8(newFormat ? kFolderCaption : kFileCaption));
    FitCaptions();
    mnuFileNewPIKO->setChecked(newFormat);
    mnuFileOldPIKO->setChecked(!newFormat);
    cboSelectedProgram->setCurrentIndex(newFormat ? 0 : 1);
    txtSrcFile->clear();
}

void frmMain::mnuFileNewPIKO_Click() { SetFormat(true); }

void frmMain::mnuFileOldPIKO_Click() { SetFormat(false); }

// The mark on the new-format item decides between a folder and a file. Cancelling, or a folder
// that fails the test, leaves the box as it was. The test for the item file applies only to this
// dialog: a typed or dropped folder is checked just for existence when the export starts.
void frmMain::cmdSrcFile_Click() {
    if (mnuFileNewPIKO->isChecked()) {
        const QString folder = pickers_.BrowseForFolder(
            this, QString::fromUtf8("エクスポートするフォルダを選択してください。"),
            QDir::currentPath(), kBrowseFlags);
        if (folder.isEmpty()) return;
        // Only the chosen folder itself must hold the item file; the export finds the rest.
        if (!FileExists(ToNativePath(folder + QStringLiteral("/Item.dat")))) {
            ShowMessage("エクスポートするフォルダが間違っています。", "警告",
                        MessageStyle::Exclamation);
            return;
        }
        txtSrcFile->setText(folder);
        return;
    }
    const QString file = pickers_.ShowOpenDialog(
        this, {QString::fromUtf8("PIKOツリー情報ファイル(*.pkr)"), QStringLiteral("*.pkr")},
        QDir::currentPath());
    if (file.isEmpty()) return;
    txtSrcFile->setText(file);
}

void frmMain::cmdDstFile_Click() {
    const QString file = pickers_.ShowSaveDialog(
        this, {QString::fromUtf8("Fennickファイル(*.fk)"), QStringLiteral("*.fk")},
        QDir::currentPath());
    if (file.isEmpty()) return;
    // Adding the extension here shows the user the final name. The Run button applies the same
    // function again without harm, since "out.fk" comes back unchanged.
    txtDstFile->setText(WithDocumentExtension(file));
}

// Checks the input in order, empty boxes first, then the source, then an existing destination.
// Each failure shows one message and returns with both boxes untouched, so the user can correct
// them and try again.
void frmMain::cmdExecute_Click() {
    const QString source = txtSrcFile->text();
    if (source.isEmpty() || txtDstFile->text().isEmpty()) {
        ShowError("ファイルまたはフォルダを指定してください。");
        return;
    }
    const std::string sourcePath = ToNativePath(source);
    if (mnuFileNewPIKO->isChecked() && !ExistsAsFolder(sourcePath)) {
        ShowError("エクスポートするフォルダが見つかりません。");
        return;
    }
    if (mnuFileOldPIKO->isChecked() && !FileExists(sourcePath)) {
        ShowError("PIKOツリー情報ファイルが見つかりません。");
        return;
    }
    // The box keeps what the user typed; only the export sees the extension.
    const QString destination = WithDocumentExtension(txtDstFile->text());
    const std::string destinationPath = ToNativePath(destination);
    // The test uses the completed name: with "out" typed, it is "out.fk" that would be
    // overwritten. The question names that file too.
    if (FileExists(destinationPath)) {
        const std::string question =
            destination.toStdString() + " ファイルは既に存在します。" + "\r\n" + "上書きしますか?";
        // Only a plain Yes overwrites.
        if (ShowMessage(question, "上書き確認", MessageStyle::YesNoDefaultNo) !=
            MessageAnswer::Yes) {
            return;
        }
    }

    // Told after the busy cursor is gone; the report never raises, so the window stays usable
    // after any failure.
    ExportReport report;
    {
        BusyCursor busy;
        report = RunExport(mnuFileNewPIKO->isChecked() ? SourceKind::New : SourceKind::Old,
                           sourcePath, destinationPath);
    }
    ShowMessage(report.text, report.title, report.style);
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::mnuHelpAbout_Click() {
    frmAbout box(this);
    box.exec();
}

// Returns true when the event has been dealt with and false to let the box handle it. The cast
// needs a drag enter, drag move or drop event, whose classes all derive from QDropEvent;
// eventFilter passes no others.
bool frmMain::DropLocalPath(QLineEdit* box, QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = LocalPathOf(drop->mimeData());
    if (path.isEmpty()) return false;  // plain text is dropped as the box always does
    // Only the path is taken: the file manager must not move or delete anything.
    if (drop->possibleActions() & Qt::LinkAction) {
        drop->setDropAction(Qt::LinkAction);
    } else if (drop->possibleActions() & Qt::CopyAction) {
        drop->setDropAction(Qt::CopyAction);
    } else {
        drop->setDropAction(drop->proposedAction());
    }
    // Plain accept keeps the action set above; acceptProposedAction would put the proposed one
    // back.
    drop->accept();
    // Entering and moving only signal that the drop is welcome; the text changes on the drop
    // itself.
    if (event->type() == QEvent::Drop) {
        box->setText(path);
        box->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        // Left to itself, a QLabel clicks a buddy that is a button. Returning true stops the event
        // here, after the focus has moved.
        auto* label = qobject_cast<QLabel*>(watched);
        if (label != nullptr && label->buddy() != nullptr) {
            label->buddy()->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    // Enter and move events are handled as well, because Qt delivers no drop to a widget that has
    // not accepted the drag.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        if (watched == txtSrcFile) return DropLocalPath(txtSrcFile, event);
        if (watched == txtDstFile) return DropLocalPath(txtDstFile, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace piko
