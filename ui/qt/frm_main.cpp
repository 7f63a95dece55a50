#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <initializer_list>
#include <utility>

#include "archive_chooser.h"
#include "caption_label.h"
#include "command_line.h"
#include "cp932.h"
#include "dropped_path.h"
#include "export_progress_dialog.h"
#include "export_report.h"
#include "frm_about.h"
#include "message_box.h"
#include "pickers.h"
#include "program_identity.h"
#include "spoken_caption.h"
#include "twips.h"
#include "version.h"

namespace piko {

namespace {

const char* const kFolderCaption = "PIKOツリー情報フォルダ(&C):";
const char* const kFileCaption = "PIKOツリー情報ファイル(&C):";

// The caption font is the window's font made smaller, in half points, down to this size, until
// every caption fits the place the layout gives it.
constexpr double kSmallestCaptionPointSize = 7.0;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

FileFilter ToFilter(const PickerFilter& filter) {
    return {Q(filter.description), Q(filter.pattern)};
}

// A caption as assistive technology should say it.
QString Spoken(const QString& caption) { return Q(SpokenCaption(caption.toStdString())); }

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string ToNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

frmMain::frmMain(Pickers* pickers, Exporter exporter, QWidget* parent)
    : QMainWindow(parent),
      pickers_(pickers != nullptr ? *pickers : SystemPickers()),
      exporter_(exporter ? std::move(exporter) : Exporter(RunResolvedExport)) {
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
    client->setFixedSize(TwipsToPixels(6255), TwipsToPixels(2610));
    BuildControls(client);
    setCentralWidget(client);
    // The window is exactly the menu bar over the client area, however tall the menu bar is.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmMain::~frmMain() {
    if (export_ != nullptr) EndExport();
}

void frmMain::BuildMenus() {
    mnuFile = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    mnuFile->setObjectName("mnuFile");
    mnuFileNewPIKO =
        mnuFile->addAction(QString::fromUtf8("PIKOベータ版のデータをエクスポート (&B)"));
    mnuFileNewPIKO->setObjectName("mnuFileNewPIKO");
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

    connect(mnuFileNewPIKO, &QAction::triggered, this, [this] { mnuFileNewPIKO_Click(); });
    connect(mnuFileOldPIKO, &QAction::triggered, this, [this] { mnuFileOldPIKO_Click(); });
    connect(mnuFileExit, &QAction::triggered, this, [this] { mnuFileExit_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
}

void frmMain::BuildControls(QWidget* client) {
    auto label = [client](const char* name, const char* caption, QRect place) {
        auto* l = new CaptionLabel(QString::fromUtf8(caption), client);
        l->setObjectName(name);
        l->setGeometry(place);
        return l;
    };
    auto button = [this, client](const char* name, const char* caption, QRect place) {
        auto* b = new QPushButton(QString::fromUtf8(caption), client);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->installEventFilter(this);  // for Enter
        return b;
    };
    auto textBox = [this, client](const char* name, QRect place) {
        auto* t = new QLineEdit(client);
        t->setObjectName(name);
        t->setGeometry(place);
        t->installEventFilter(this);  // for what is dropped on it
        return t;
    };

    lblSelectedProgram =
        label("lblSelectedProgram", "エクスポートするデータ(&D):", TwipsRect(180, 180, 2055, 195));
    cboSelectedProgram = new QComboBox(client);
    cboSelectedProgram->setObjectName("cboSelectedProgram");
    cboSelectedProgram->setEditable(false);
    cboSelectedProgram->setGeometry(TwipsRect(2400, 120, 2055, 300));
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
    // The labels' access keys lead to the buttons, so assistive technology would find no label
    // for the text boxes: each is given its label's caption as its name. Every caption is spoken
    // without its access key, which assistive technology announces on its own.
    txtSrcFile->setAccessibleName(Spoken(lblSrcFile->text()));
    txtDstFile->setAccessibleName(Spoken(lblDstFile->text()));
    for (QWidget* w : std::initializer_list<QWidget*>{lblSelectedProgram, lblSrcFile, lblDstFile}) {
        w->setAccessibleName(Spoken(static_cast<QLabel*>(w)->text()));
    }
    for (QPushButton* b : {cmdSrcFile, cmdDstFile, cmdExecute}) {
        b->setAccessibleName(Spoken(b->text()));
    }

    UseCaptionFont();

    QWidget::setTabOrder(cmdSrcFile, cmdDstFile);
    QWidget::setTabOrder(cmdDstFile, cmdExecute);
    QWidget::setTabOrder(cmdExecute, txtDstFile);
    QWidget::setTabOrder(txtDstFile, txtSrcFile);
    QWidget::setTabOrder(txtSrcFile, cboSelectedProgram);
    cmdSrcFile->setFocus();

    connect(cboSelectedProgram, &QComboBox::currentIndexChanged, this,
            [this] { cboSelectedProgram_Click(); });
    connect(cmdSrcFile, &QPushButton::clicked, this, [this] { cmdSrcFile_Click(); });
    connect(cmdDstFile, &QPushButton::clicked, this, [this] { cmdDstFile_Click(); });
    connect(cmdExecute, &QPushButton::clicked, this, [this] { cmdExecute_Click(); });
}

// One font for the three labels and the list: the largest, up to the window's, in which every
// caption (both of the source label's) and every item of the list shows whole, underline
// included, in the fixed places of the layout.
void frmMain::UseCaptionFont() {
    const std::vector<std::pair<QString, QSize>> captions = {
        {lblSelectedProgram->text(), lblSelectedProgram->size()},
        {QString::fromUtf8(kFolderCaption), lblSrcFile->size()},
        {QString::fromUtf8(kFileCaption), lblSrcFile->size()},
        {lblDstFile->text(), lblDstFile->size()},
    };
    auto fits = [&](const QFont& font) {
        for (const auto& [caption, room] : captions) {
            if (!CaptionFits(caption, font, room)) return false;
        }
        return ItemsFit(*cboSelectedProgram, font);
    };
    QFont font = this->font();
    while (!fits(font) && font.pointSizeF() - 0.5 >= kSmallestCaptionPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(lblSelectedProgram), static_cast<QWidget*>(cboSelectedProgram),
          static_cast<QWidget*>(lblSrcFile), static_cast<QWidget*>(lblDstFile)}) {
        w->setFont(font);
    }
}

std::optional<int> frmMain::Form_Load(const std::vector<std::string>& commandLine) {
    if (commandLine.empty()) {
        model_.SelectListItem(0);
        show();
        cmdSrcFile->setFocus();
        // The focused control shows its focus frame from the start, not only after a Tab.
        setAttribute(Qt::WA_KeyboardFocusChange);
        return std::nullopt;
    }
    const int status = RunCommandLine(commandLine);
    close();
    return status;
}

void frmMain::ShowFormat(SourceKind kind) {
    const bool newFormat = kind == SourceKind::New;
    lblSrcFile->setText(QString::fromUtf8(newFormat ? kFolderCaption : kFileCaption));
    txtSrcFile->setAccessibleName(Spoken(lblSrcFile->text()));
    lblSrcFile->setAccessibleName(txtSrcFile->accessibleName());
    mnuFileNewPIKO->setChecked(newFormat);
    mnuFileOldPIKO->setChecked(!newFormat);
    const QSignalBlocker quiet(cboSelectedProgram);
    cboSelectedProgram->setCurrentIndex(newFormat ? 0 : 1);
}

std::string frmMain::PathIn(const QLineEdit* box, const ShownPath& kept) {
    if (!kept.bytes.empty() && box->text() == kept.shown) return kept.bytes;
    return ToNativePath(box->text());
}

void frmMain::SetPath(QLineEdit* box, ShownPath& kept, const std::string& path) {
    kept = {Q(cp932::ForDisplay(path)), path};
    box->setText(kept.shown);
}

MessageAnswer frmMain::ShowBox(const WindowMessage& message) {
    return ShowMessage(message.text, message.title, message.style, message.extras);
}

std::optional<std::size_t> frmMain::ChooseTree(const std::string& container, bool archive,
                                               const std::vector<std::string>& parts) {
    return ChooseSourceTree(this, container, archive, parts);
}

void frmMain::cboSelectedProgram_Click() {
    model_.SelectListItem(cboSelectedProgram->currentIndex());
}

void frmMain::mnuFileNewPIKO_Click() { model_.SelectFormat(SourceKind::New); }

void frmMain::mnuFileOldPIKO_Click() { model_.SelectFormat(SourceKind::Old); }

void frmMain::cmdSrcFile_Click() {
    // Pressed by its access key too, the button has the focus when its dialog closes.
    cmdSrcFile->setFocus(Qt::OtherFocusReason);
    const SourcePicker picker = model_.SourcePickerFor();
    std::vector<FileFilter> filters;
    for (const PickerFilter& filter : picker.filters) filters.push_back(ToFilter(filter));
    QString chosen;
    if (picker.kind == SourcePicker::Kind::Folder) {
        chosen = pickers_.BrowseForFolder(this, Q(picker.title), QDir::currentPath(), picker.flags,
                                          filters.empty() ? FileFilter{} : filters[0]);
    } else {
        const FileFilter first = filters.empty() ? FileFilter{} : filters[0];
        if (!filters.empty()) filters.erase(filters.begin());
        chosen = pickers_.ShowOpenDialog(this, first, QDir::currentPath(), filters);
    }
    model_.TakePickedSource(ToNativePath(chosen));
}

void frmMain::cmdDstFile_Click() {
    cmdDstFile->setFocus(Qt::OtherFocusReason);
    const QString chosen =
        pickers_.ShowSaveDialog(this, ToFilter(DocumentFilter()), QDir::currentPath());
    model_.TakePickedDestination(ToNativePath(chosen));
}

void frmMain::cmdExecute_Click() {
    cmdExecute->setFocus(Qt::OtherFocusReason);
    if (export_ != nullptr) return;  // one export at a time
    if (const std::optional<ExportRequest> request = model_.Run()) StartExport(*request);
}

// The export runs on its own thread under the busy cursor while the window repaints and takes
// no input; its controls stay disabled until the outcome has been told.
void frmMain::StartExport(const ExportRequest& request) {
    TakeInput(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
    export_ = std::make_unique<BackgroundExport>(exporter_, request.source, request.destination);
    connect(export_.get(), &BackgroundExport::Finished, this, [this] { ExportFinished(); });
    progress_ = std::make_unique<ExportProgressDialog>(*export_, this);
}

void frmMain::ExportFinished() {
    const ExportReport report = export_->Report();
    EndExport();
    if (closeWhenEnded_) {
        // The user closed the window during the export: it goes now, and tells nothing more.
        closeWhenEnded_ = false;
        close();
        return;
    }
    // The report never raises, so the window stays usable after any failure.
    if (const std::optional<ExportRequest> next = model_.ExportEnded(report)) StartExport(*next);
}

void frmMain::EndExport() {
    progress_.reset();
    export_.reset();  // waits for the export's thread
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    TakeInput(true);
    cmdExecute->setFocus(Qt::OtherFocusReason);
}

void frmMain::TakeInput(bool take) {
    centralWidget()->setEnabled(take);
    for (QAction* action : {mnuFile->menuAction(), mnuFileNewPIKO, mnuFileOldPIKO, mnuFileExit,
                            mnuHelp->menuAction(), mnuHelpAbout}) {
        action->setEnabled(take);
    }
}

// During an export the window stays until the export has ended, stopped as the progress
// dialog's cancel stops it, so that it removes what it had written; the window keeps repainting
// meanwhile.
void frmMain::closeEvent(QCloseEvent* event) {
    if (export_ != nullptr) {
        closeWhenEnded_ = true;
        if (progress_ != nullptr) progress_->cancel();
        export_->RequestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::mnuHelpAbout_Click() {
    frmAbout box(this);
    box.exec();
}

// Every local path may be dropped: the model fills it in, or says why it cannot be used.
bool frmMain::DropLocalPath(QLineEdit* box, QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string path = DroppedPath(drop->mimeData());
    if (path.empty()) return false;  // plain text is dropped as the box always does
    AcceptOnlyThePath(*drop);
    if (event->type() == QEvent::Drop) {
        box->setFocus(Qt::OtherFocusReason);
        // Taken once the drop is over: a warning box must not hold up the file manager.
        const DropBox target = box == txtSrcFile ? DropBox::Source : DropBox::Destination;
        QMetaObject::invokeMethod(
            this, [this, target, path] { model_.TakeDrop(target, path); }, Qt::QueuedConnection);
    }
    return true;
}

// Enter presses the focused button, as Space does; no button is pressed by Enter from elsewhere,
// the window having no default button.
bool frmMain::PressedByEnter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || button->window() != this) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (!key->isAutoRepeat()) button->click();
    return true;
}

// While an export runs, input meant for this window (its controls, its menus) is dropped; the
// progress dialog and the boxes are windows of their own and take theirs.
bool frmMain::BlocksInput(QObject* watched, QEvent* event) const {
    if (export_ == nullptr || !IsUserInput(event->type())) return false;
    for (QObject* o = watched; o != nullptr; o = o->parent()) {
        if (o == this) return true;
        if (qobject_cast<QDialog*>(o) != nullptr) return false;
    }
    return false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (BlocksInput(watched, event)) return true;
    if (PressedByEnter(watched, event)) return true;
    if (event->type() == QEvent::Shortcut) {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label != nullptr && label->buddy() != nullptr) {
            label->buddy()->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        if (watched == txtSrcFile) return DropLocalPath(txtSrcFile, event);
        if (watched == txtDstFile) return DropLocalPath(txtDstFile, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace piko
