// The main window with fake pickers and message boxes: start-up, the format, the Browse buttons,
// Run with its checks, its question and its failures, the layout and the keyboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

#include "caption_label.h"
#include "export_error.h"
#include "export_report.h"
#include "fakes.h"
#include "file_probes.h"
#include "frm_main.h"
#include "golden.h"
#include "test_support.h"
#include "window_signals.h"

namespace piko::test {
namespace {

// The expected messages are compared whole with the text the window hands to the box, so a change
// of one character in the window's wording fails the tests that use it.
const std::string kSpecify = "ファイルまたはフォルダを指定してください。";
const std::string kNoFolder = "エクスポートするフォルダが見つかりません。";
const std::string kNoTreeFile = "PIKOツリー情報ファイルが見つかりません。";
// This text ends in the half-width full stop ｡, the three above in the full-width 。. The
// comparison is exact, so the two must not be made alike here.
const std::string kCompleted = "エクスポートしました｡";
// QLabel::text() returns the caption with its ampersand, so the mark belongs in the expected text.
// Both source captions carry the same key, C, so the key works alike in either format.
const QString kFolderCaption = QString::fromUtf8("PIKOツリー情報フォルダ(&C):");
const QString kFileCaption = QString::fromUtf8("PIKOツリー情報ファイル(&C):");
// Taken from ArchiveFilter() rather than written out again, so the Browse tests follow the
// engine's own description and pattern.
const FileFilter kArchives{QString::fromStdString(ArchiveFilter().description),
                           QString::fromStdString(ArchiveFilter().pattern)};

// Decodes UTF-8. Bytes that are not UTF-8 do not survive this, which is why the test of a CP932
// folder name builds its URL from raw bytes instead.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every entry of a folder, hidden ones too, sorted: what an export left there.
QStringList EntriesOf(const std::string& folder) {
    // Without Hidden, a leftover file whose name starts with a dot would go unnoticed; System adds
    // entries such as broken links. The two dot entries are left out so that the result can equal
    // a plain list of names.
    QStringList entries = QDir(Q(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System);
    // A case-sensitive sort of its own, so that lists such as old, out.fk, tree can be compared in
    // a fixed order whatever order QDir gave.
    entries.sort();
    return entries;
}

// The whole document of the new-format tree below.
std::string NewTreeDocument() {
    // These are the bytes expected for the tree SetUp writes: one folder at level 1 with one page.
    // The memo is the last tab-separated field of that page's line in Item.dat.
    return Golden().Folder(1, "Pages").Item("Example", "http://example.com/", "memo").bytes();
}

// Builds a window over fake pickers and recorded message boxes, with a small tree of each format
// on disk. Tests drive it through the controls' object names, then look at the controls, at what
// the fakes recorded and at the files. A derived fixture changes what Run starts by overriding
// exporter().
class WindowTest : public ::testing::Test {
  protected:
    // Runs after the whole fixture is constructed, so the call of exporter() below reaches a
    // derived fixture's override and that fixture's members already exist. From the base
    // constructor it would reach the version here.
    void SetUp() override {
        // A new-format tree with one folder of pages; an old-format tree file with its item list.
        WriteFile(dir / "tree/Pages/Item.dat",
                  CrLf({"Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo"}));
        // The tree file names its folder, Pages, and the item list of that name with the ending
        // .pli lies beside it.
        WriteFile(dir / "old/tree.pkr", CrLf({"Pages"}));
        WriteFile(dir / "old/Pages.pli", CrLf({"<NAME>Example", "<URL>http://example.com/"}));
        // The window keeps no copy of the fakes' answers: it is given the address of `pickers`, so
        // a test can change the answer at any time after this.
        window = std::make_unique<frmMain>(&pickers, exporter());
        // The empty argument stands for a start without a command line. A fatal failure here makes
        // GoogleTest skip the test body, so no test goes on with a window that did not load.
        ASSERT_FALSE(window->Form_Load({}).has_value());
    }

    // The engine itself unless a fixture puts a fake in its place.
    virtual Exporter exporter() { return {}; }

    // Looks the child up by object name at any depth and by type, so find<QWidget> serves for a
    // control of whatever kind.
    template <class T>
    T* find(const char* name) {
        // Callers use the pointer at once, so a renamed control first prints its name here. ASSERT
        // cannot be used, because it returns no value and this function must return one.
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QLineEdit* src() { return find<QLineEdit>("txtSrcFile"); }
    QLineEdit* dst() { return find<QLineEdit>("txtDstFile"); }
    QComboBox* combo() { return find<QComboBox>("cboSelectedProgram"); }
    // QPushButton::click() runs the handler before it returns, does nothing on a disabled button
    // and does not move the focus. Tests that look at the focus or at a real press send keys or
    // call animateClick() instead.
    void click(const char* button) { find<QPushButton>(button)->click(); }
    // Presses Run and waits until the export it may start has been told.
    void run() {
        // If a check fails, or the overwrite question is answered No, no export is running
        // afterwards and the wait below ends at once. Otherwise the wait turns the event loop for
        // up to 60 seconds, which the window needs to learn of the end.
        click("cmdExecute");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning(); }, 60000));
    }
    // Acts as choosing the menu item does, without opening the menu; a disabled action does
    // nothing.
    void trigger(const char* action) { find<QAction>(action)->trigger(); }
    // Needed before tests that send keys or ask QApplication::focusWidget(): that is null while no
    // window of the program is active, whereas window->focusWidget() answers without it.
    void activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The format shows in four places: the list, the source caption and the two checked menu
    // items. Checking them together catches a change that reaches some of them and not the others.
    void ExpectFormat(bool newFormat) {
        EXPECT_EQ(combo()->currentIndex(), newFormat ? 0 : 1);
        EXPECT_EQ(find<QLabel>("lblSrcFile")->text(), newFormat ? kFolderCaption : kFileCaption);
        EXPECT_EQ(find<QAction>("mnuFileNewPIKO")->isChecked(), newFormat);
        EXPECT_EQ(find<QAction>("mnuFileOldPIKO")->isChecked(), !newFormat);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes while the pickers it points to, the box handler and the folder still exist.
    // Members of a derived fixture go before all of these, so a test that uses a fake or a gate
    // must see its export end before it returns.
    TempDir dir;
    FakePickers pickers;
    FakeBoxes boxes;
    std::unique_ptr<frmMain> window;
};

// Nothing but the constructor and Form_Load has run at this point, so this pins the state a user
// first meets.
TEST_F(WindowTest, StartsShownInTheNewFormatWithEmptyBoxesAndTheFocusOnSourceBrowse) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "PIKO to Fennick");
    EXPECT_FALSE(window->windowIcon().isNull());
    ASSERT_EQ(combo()->count(), 2);
    EXPECT_EQ(combo()->itemText(0), QString::fromUtf8("PIKOベータ版"));
    EXPECT_EQ(combo()->itemText(1), QString::fromUtf8("旧PIKO(ver0.94以前)"));
    ExpectFormat(true);
    EXPECT_EQ(src()->text(), "");
    EXPECT_EQ(dst()->text(), "");
    // This asks the window which child holds its focus, which needs no active window.
    EXPECT_EQ(window->focusWidget(), find<QPushButton>("cmdSrcFile"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(pickers.calls.empty());
}

// Goes through each way of changing the format, including choosing the one already in force: that
// too empties the source box, because a path meant for the other kind of source would no longer
// fit.
TEST_F(WindowTest, EveryFormatChangeMovesListMenuAndLabelTogetherAndEmptiesOnlyTheSource) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool newFormat;
    };
    // The steps build on each other. The last one presses Down on the list, which moves from item
    // 0 to item 1 only because the step before it left the new format chosen.
    const std::vector<Step> steps = {
        {"list: old", [&] { combo()->setCurrentIndex(1); }, false},
        {"list: new", [&] { combo()->setCurrentIndex(0); }, true},
        {"menu: old", [&] { trigger("mnuFileOldPIKO"); }, false},
        {"menu: old again", [&] { trigger("mnuFileOldPIKO"); }, false},
        {"menu: new", [&] { trigger("mnuFileNewPIKO"); }, true},
        {"menu: new again", [&] { trigger("mnuFileNewPIKO"); }, true},
        {"list: old by keyboard",
         [&] {
             combo()->setFocus();
             QTest::keyClick(combo(), Qt::Key_Down);
         },
         false},
    };
    // For the keyboard step: the list must be able to take the focus.
    activate();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Both boxes are filled again before each step, so an empty source box afterwards is the
        // work of this step and not of an earlier one.
        src()->setText("source");
        dst()->setText("destination");
        step.act();
        ExpectFormat(step.newFormat);
        EXPECT_EQ(src()->text(), "");
        EXPECT_EQ(dst()->text(), "destination");
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// Starts from the old format since the window opens in the new one: a handler that took "nothing
// selected" for the first item would show as a change here.
TEST_F(WindowTest, ListWithNothingSelectedChangesNothing) {
    trigger("mnuFileOldPIKO");
    src()->setText("source");
    // Index -1 deselects the list, which still signals a change of index. The window must ignore
    // it and keep the menu, the caption and the source text.
    combo()->setCurrentIndex(-1);
    EXPECT_EQ(src()->text(), "source");
    EXPECT_FALSE(find<QAction>("mnuFileNewPIKO")->isChecked());
    EXPECT_TRUE(find<QAction>("mnuFileOldPIKO")->isChecked());
    EXPECT_EQ(find<QLabel>("lblSrcFile")->text(), kFileCaption);
}

// Each case must give exactly one error box, so the checks stop at the first that fails. For a
// missing folder with an empty destination that is the request to fill in the boxes, not the
// missing folder.
TEST_F(WindowTest, RunReportsTheFirstFailedCheckAndWritesNothing) {
    // The hidden folder gets an Item.dat of its own and a page folder, the contents of a proper
    // tree. Its refusal below can then only come from its name starting with a dot.
    WriteFile(dir / "tree/.hidden/Pages/Item.dat", CrLf({"x\ty"}));
    WriteFile(dir / "tree/.hidden/Item.dat", CrLf({"x\ty"}));
    struct Case {
        bool newFormat;
        std::string source;
        std::string destination;
        std::string message;
    };
    const std::string out = dir / "out.fk";
    // A folder given as the old format's source fails like a missing file: existing is not enough,
    // it must be a file.
    const std::vector<Case> cases = {
        {true, "", "", kSpecify},
        {false, "", "", kSpecify},
        {true, dir / "tree", "", kSpecify},
        {false, "", out, kSpecify},
        {true, dir / "missing", "", kSpecify},  // the empty box comes first
        {true, dir / "missing", out, kNoFolder},
        {true, dir / "tree/.hidden", out, kNoFolder},
        {true, "   ", out, kNoFolder},  // only spaces is not empty
        {false, dir / "tree", out, kNoTreeFile},
        {false, dir / "old/missing.pkr", out, kNoTreeFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        // The format comes first, because changing it empties the source box; set the other way
        // round, the cases would run with no source.
        trigger(c.newFormat ? "mnuFileNewPIKO" : "mnuFileOldPIKO");
        src()->setText(Q(c.source));
        dst()->setText(Q(c.destination));
        boxes.boxes.clear();
        run();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(boxes.boxes[0].title, "エラー");
        EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Error);
        // A failed check leaves both boxes as typed, so the user can correct the path and press
        // Run again.
        EXPECT_EQ(src()->text(), Q(c.source));
        EXPECT_EQ(dst()->text(), Q(c.destination));
        // Holds for the cases with an empty destination as well: nothing may have been written
        // under this name by any earlier case.
        EXPECT_FALSE(FileExists(out));
    }
    EXPECT_TRUE(pickers.calls.empty());
    EXPECT_TRUE(window->isVisible());
}

// The destination "out" is written as out.fk while the box goes on showing "out". The ending is
// added for the export alone, not put into the field.
TEST_F(WindowTest, RunExportsTheNewFormatUnderTheNameWithFkAndKeepsTheBoxAsTyped) {
    src()->setText(Q(dir / "tree"));
    dst()->setText(Q(dir / "out"));
    run();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kCompleted);
    EXPECT_EQ(boxes.boxes[0].title, "完了");
    EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Information);
    // Recorded at the moment the box was shown: the busy cursor has to be taken off before the box
    // opens, not after it is closed.
    EXPECT_FALSE(boxes.boxes[0].busyCursor);
    // Override cursors stack in Qt, so null here means that each one set was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ReadFile(dir / "out.fk"), NewTreeDocument());
    EXPECT_FALSE(FileExists(dir / "out"));
    EXPECT_EQ(dst()->text(), Q(dir / "out"));
    EXPECT_EQ(src()->text(), Q(dir / "tree"));
    ExpectFormat(true);
}

// The ending is recognised without regard to case: Out.FK is used as it stands, and the check
// below for Out.FK.fk shows that no second ending is added. The expected item has no memo, because
// the old item list gives none.
TEST_F(WindowTest, RunExportsTheOldFormatToAnFkNameInAnyCase) {
    trigger("mnuFileOldPIKO");
    src()->setText(Q(dir / "old/tree.pkr"));
    dst()->setText(Q(dir / "Out.FK"));
    run();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(ReadFile(dir / "Out.FK"),
              Golden().Folder(1, "Pages").Item("Example", "http://example.com/").bytes());
    EXPECT_FALSE(FileExists(dir / "Out.FK.fk"));
    ExpectFormat(false);
}

// A file that is no archive holds no tree of folders: the new format says so, and writes nothing
// (an empty file, too, is never taken for an empty tree).
TEST_F(WindowTest, RunInTheNewFormatRefusesAFileThatIsNoArchive) {
    // An empty file passes the check that the source exists, so it takes a later check to refuse
    // it. The other file in the loop has contents, but is no archive either.
    WriteFile(dir / "empty", "");
    for (const std::string file : {"old/tree.pkr", "empty"}) {
        SCOPED_TRACE(file);
        boxes.boxes.clear();
        src()->setText(Q(dir / file));
        dst()->setText(Q(dir / "out.fk"));
        run();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        // The division binds tighter than the plus, so dir / file is joined to a path first and
        // then appended to the message.
        EXPECT_EQ(
            boxes.boxes[0].text,
            "PIKOベータ版のエクスポート元はフォルダかアーカイブです。ファイルは読み込めません: " +
                dir / file);
        EXPECT_EQ(boxes.boxes[0].title, "エラー");
        EXPECT_FALSE(FileExists(dir / "out.fk"));
    }
}

// Both "out" and "out.fk" exist. The question must name out.fk, the file that would be replaced,
// and the file with the typed name stays untouched even after Yes.
TEST_F(WindowTest, OverwriteQuestionNamesTheDocumentWithFkAndOnlyYesOverwritesIt) {
    WriteFile(dir / "out.fk", "old document");
    WriteFile(dir / "out", "plain file");
    const std::string question =
        (dir / "out.fk") + " ファイルは既に存在します。\r\n上書きしますか?";
    src()->setText(Q(dir / "tree"));
    dst()->setText(Q(dir / "out"));

    // The queue is used up by questions alone; the completion box takes nothing from it. One
    // answer therefore serves one run.
    boxes.answers = {MessageAnswer::No};
    run();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, question);
    EXPECT_EQ(boxes.boxes[0].title, "上書き確認");
    EXPECT_EQ(boxes.boxes[0].style, MessageStyle::YesNoDefaultNo);
    EXPECT_EQ(ReadFile(dir / "out.fk"), "old document");

    boxes.boxes.clear();
    boxes.answers = {MessageAnswer::Yes};
    run();
    // The order counts too: the question first, then the completion, with no other box between or
    // after them.
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{question, kCompleted}));
    // The old contents are replaced as a whole; a document written over or after them would differ
    // from the expected bytes.
    EXPECT_EQ(ReadFile(dir / "out.fk"), NewTreeDocument());
    EXPECT_EQ(ReadFile(dir / "out"), "plain file");
    EXPECT_EQ(dst()->text(), Q(dir / "out"));
}

// These failures happen in the export and not in the checks before it, so Run does start one. The
// user must get a single error box and a window ready for another try.
TEST_F(WindowTest, FailedExportShowsTheErrorWithPathAndReasonAndNoCompletion) {
    // The folder's name already ends in .fk, so the export aims at exactly this path and finds a
    // folder there.
    MakeFolders(dir / "folder.fk");
    struct Case {
        std::string destination;
        int errorNumber;
    };
    const std::vector<Case> cases = {
        {dir / "missing/out.fk", ENOENT},
        {dir / "folder.fk", EISDIR},  // a folder is no file: no question, the export fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        boxes.boxes.clear();
        src()->setText(Q(dir / "tree"));
        dst()->setText(Q(c.destination));
        run();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "エラー");
        EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Error);
        // The expected text is made by the program's own function from the operation, the path and
        // the error number. The test thus fixes those three facts and leaves the wording free to
        // change.
        EXPECT_EQ(boxes.boxes[0].text,
                  DescribeExportError(ExportError(ExportError::Operation::CreateDocument,
                                                  c.destination, c.errorNumber)));
        // A failure must take the busy cursor off before its box just as a success does.
        EXPECT_FALSE(boxes.boxes[0].busyCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dst()->text(), Q(c.destination));
    }
}

// Runs `body` with the process in `folder`, then goes back.
void InFolder(const std::string& folder, const std::function<void()>& body) {
    // The Browse tests expect the current folder as the dialog's starting folder, so they set it
    // around the click. It belongs to the whole process, so it must be put back or later tests
    // would start elsewhere.
    const QString previous = QDir::currentPath();
    // If the folder cannot be entered, this returns before `body` runs and there is nothing to
    // undo.
    ASSERT_TRUE(QDir::setCurrent(Q(folder)));
    body();
    QDir::setCurrent(previous);
}

// A wrong choice brings one warning and keeps the previous source. Cancelling, which the pickers
// tell by an empty answer, keeps it too but says nothing.
TEST_F(WindowTest, SourceBrowseInTheNewFormatTakesOnlyAFolderThatHoldsItemDatOrAnArchive) {
    // The Item.dat lies one level below "parent", so a check that searched sub-folders would
    // wrongly accept that folder.
    WriteFile(dir / "parent/child/Item.dat", CrLf({"x\ty"}));
    // The folder browser also returns files: one that is no archive is no tree either.
    WriteFile(dir / "notes.zip", "not an archive");
    struct Case {
        std::string answer;
        std::string expectedSource;
        bool warning;
    };
    // An accepted path goes into the box exactly as the picker gave it, a trailing slash included.
    const std::vector<Case> cases = {
        {dir / "tree/Pages", dir / "tree/Pages", false},
        {dir / "tree/Pages/", dir / "tree/Pages/", false},
        {dir / "parent", "previous", true},  // only its sub-folder holds one
        {dir / "missing", "previous", true},
        {dir / "notes.zip", "previous", true},
        {dir / "old/tree.pkr", "previous", true},
        {"", "previous", false},  // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A text that is no path here, so a box that was left alone can be told from one that was
        // emptied or filled.
        src()->setText("previous");
        pickers.calls.clear();
        boxes.boxes.clear();
        pickers.answer = Q(c.answer);
        InFolder(dir.path(), [&] { click("cmdSrcFile"); });
        // One click opens one dialog; the assertion also guards the access to the first call
        // below.
        ASSERT_EQ(pickers.calls.size(), 1u);
        const PickerCall& call = pickers.calls[0];
        EXPECT_EQ(call.picker, "folder");
        EXPECT_EQ(call.owner, window.get());
        EXPECT_EQ(call.title, QString::fromUtf8("エクスポートするフォルダを選択してください。"));
        EXPECT_EQ(call.initialFolder, Q(dir.path()));
        EXPECT_EQ(call.flags, 2);
        EXPECT_EQ(call.filter, kArchives);
        EXPECT_EQ(src()->text(), Q(c.expectedSource));
        if (c.warning) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, "エクスポートするフォルダが間違っています。");
            EXPECT_EQ(boxes.boxes[0].title, "警告");
            EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Exclamation);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
}

// The old format's source is a file, so Browse uses the open dialog, with archives as a further
// filter after the tree file's own.
TEST_F(WindowTest, SourceBrowseInTheOldFormatUsesTheOpenDialog) {
    trigger("mnuFileOldPIKO");
    // The second answer is a cancelled dialog.
    for (const std::string& answer : {dir / "old/tree.pkr", std::string()}) {
        SCOPED_TRACE(answer);
        src()->setText("previous");
        pickers.calls.clear();
        pickers.answer = Q(answer);
        // Another folder than in the new format's test, which shows that the starting folder
        // follows the current one.
        InFolder(dir / "old", [&] { click("cmdSrcFile"); });
        ASSERT_EQ(pickers.calls.size(), 1u);
        EXPECT_EQ(pickers.calls[0].picker, "open");
        EXPECT_EQ(pickers.calls[0].owner, window.get());
        EXPECT_EQ(pickers.calls[0].filter,
                  (FileFilter{QString::fromUtf8("PIKOツリー情報ファイル(*.pkr)"), "*.pkr"}));
        EXPECT_EQ(pickers.calls[0].moreFilters, std::vector<FileFilter>{kArchives});
        EXPECT_EQ(pickers.calls[0].initialFolder, Q(dir / "old"));
        EXPECT_EQ(src()->text(), answer.empty() ? QString("previous") : Q(answer));
    }
    // The boxes are not cleared in the loop, so this covers both answers: neither a choice nor a
    // cancel brings a message.
    EXPECT_TRUE(boxes.boxes.empty());
}

// Only names are handled here: /data/book need not exist. "book" gains .fk, while .fk and .FK are
// kept as they are.
TEST_F(WindowTest, DestinationBrowseAppendsFkWhereMissing) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/data/book", "/data/book.fk"},
        {"/data/book.FK", "/data/book.FK"},
        {"/data/book.fk", "/data/book.fk"},
        {"", "previous"},  // cancelled
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.toStdString());
        dst()->setText("previous");
        pickers.calls.clear();
        pickers.answer = answer;
        InFolder(dir.path(), [&] { click("cmdDstFile"); });
        ASSERT_EQ(pickers.calls.size(), 1u);
        EXPECT_EQ(pickers.calls[0].picker, "save");
        EXPECT_EQ(pickers.calls[0].owner, window.get());
        EXPECT_EQ(pickers.calls[0].filter,
                  (FileFilter{QString::fromUtf8("Fennickファイル(*.fk)"), "*.fk"}));
        EXPECT_EQ(pickers.calls[0].initialFolder, Q(dir.path()));
        EXPECT_EQ(dst()->text(), expected);
    }
    // Browse asks nothing about overwriting; that question belongs to Run, which also sees names
    // typed by hand.
    EXPECT_TRUE(boxes.boxes.empty());
}

// The places are relative to the central widget, so they hold whatever height the menu bar has on
// the platform.
TEST_F(WindowTest, ControlsStandAtTheirPlacesInAFixedClientAreaBelowTheMenuBar) {
    QWidget* client = window->centralWidget();
    EXPECT_EQ(client->size(), QSize(417, 174));
    // QRect::bottom() is the last row inside the rectangle, y + height - 1. With a menu bar 20
    // pixels high at the top it is 19, and the client area may start at 20.
    EXPECT_GE(client->y(), window->menuBar()->geometry().bottom());
    // An equal minimum and maximum is what fixes the size of a Qt window; the flags below leave
    // out the maximize button to match.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    struct Place {
        const char* name;
        // For example, the client width of 417 pixels is 6255 twips.
        QRect rect;  // in pixels, 15 twips each
    };
    const std::vector<Place> places = {
        {"cboSelectedProgram", {160, 8, 137, 20}}, {"txtSrcFile", {8, 64, 317, 18}},
        {"cmdSrcFile", {336, 60, 69, 21}},         {"txtDstFile", {8, 102, 317, 18}},
        {"cmdDstFile", {336, 100, 69, 21}},        {"cmdExecute", {336, 140, 69, 21}},
        {"lblSelectedProgram", {12, 12, 137, 13}}, {"lblSrcFile", {12, 48, 181, 13}},
        {"lblDstFile", {12, 88, 149, 13}},
    };
    for (const Place& p : places) {
        // findChild() searches at any depth, but geometry() is relative to the direct parent. The
        // check of the parent below makes the coordinates mean what the table says.
        QWidget* w = client->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->parentWidget(), client) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    EXPECT_FALSE(combo()->isEditable());
    // A default or auto-default button could be pressed by Enter from another control. The
    // keyboard test further down relies on there being none.
    for (QPushButton* b : client->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
}

// The source caption is missing from the list because it changes with the format and
// ExpectFormat() checks it.
TEST_F(WindowTest, CaptionsAndMenusReadAsDesigned) {
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"lblSelectedProgram", "エクスポートするデータ(&D):"},
        {"lblDstFile", "Fennickファイル(&T):"},
    };
    for (const auto& [name, text] : captions) {
        EXPECT_EQ(find<QLabel>(name)->text(), QString::fromUtf8(text));
    }
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"cmdSrcFile", "参照(&R)"}, {"cmdDstFile", "参照(&F)"}, {"cmdExecute", "実行(&E)"}};
    for (const auto& [name, text] : buttons) {
        EXPECT_EQ(find<QPushButton>(name)->text(), QString::fromUtf8(text));
    }
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QString::fromUtf8("ファイル(&F)"));
    EXPECT_EQ(menus[1]->text(), QString::fromUtf8("ヘルプ(&H)"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    // The separator counts as an action, so three commands make four entries.
    ASSERT_EQ(file.size(), 4);
    // The space before the bracket is part of this caption and not of the next one; the comparison
    // is exact.
    EXPECT_EQ(file[0]->text(), QString::fromUtf8("PIKOベータ版のデータをエクスポート (&B)"));
    EXPECT_EQ(file[1]->text(), QString::fromUtf8("旧PIKOのデータをエクスポート(&O)"));
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3]->text(), QString::fromUtf8("終了(&X)"));
    const QList<QAction*> help = menus[1]->menu()->actions();
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help[0]->text(), QString::fromUtf8("バージョン情報(&A)"));
}

// How much darker than the background the widget is drawn, summed over its pixels. The sum does
// not change when the same drawing moves by whole pixels, so two drawings of one caption compare
// equal exactly when neither loses any of it.
qint64 Ink(QWidget* widget) {
    // grab() draws the widget into a picture of its own, so the result does not depend on what is
    // on the screen.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int background = qGray(widget->palette().color(QPalette::Window).rgb());
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // With a background of 240, a black pixel adds 240, a half-tone of 200 at the edge of
            // a letter adds 40 and a lighter pixel of 250 adds nothing. Without the lower bound of
            // 0, light pixels would cancel out dark ones.
            ink += std::max(0, background - qGray(image.pixel(x, y)));
        }
    }
    return ink;
}

// Compares each label with the same caption drawn in ample height. The horizontal fit is measured
// from the text's width, the vertical fit and the underline from the amount of ink.
TEST_F(WindowTest, EveryCaptionShowsWholeWithItsAccessKeyUnderlinedInOneFont) {
    trigger("mnuFileOldPIKO");  // the longer source caption is the one that must fit too
    const std::vector<const char*> names = {"lblSelectedProgram", "lblSrcFile", "lblDstFile"};
    const QFont font = find<QLabel>(names[0])->font();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QLabel* label = find<QLabel>(name);
        EXPECT_EQ(label->font(), font) << "not the font of the other labels";
        // The ampersand is not drawn, so it is removed before measuring; left in, it would make
        // the caption seem wider than it is.
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString(label->text()).remove('&')),
                  label->width());
        // The same caption in a label tall enough to lose nothing, and without its access key.
        CaptionLabel tall(label->text());
        // A Qt label takes the ampersand as an access key only when it has a buddy. Without one,
        // this copy would be drawn differently from the label it is compared with.
        tall.setBuddy(label->buddy());
        tall.setFont(font);
        // The width stays the same and only the height grows, so the text is laid out alike and
        // merely moves down, which leaves its ink unchanged.
        tall.resize(label->width(), 4 * label->height());
        CaptionLabel plain(QString(label->text()).remove('&'));
        plain.setFont(font);
        plain.resize(tall.size());
        // Less ink in the real label means that rows were lost at its top or bottom; the underline
        // lies lowest and would go first.
        EXPECT_EQ(Ink(label), Ink(&tall)) << "part of the caption or its underline is cut off";
        // The two differ only in the access key, so the surplus of ink is the underline itself.
        EXPECT_GT(Ink(&tall), Ink(&plain)) << "no access key underlined";
    }
}

// Works out the space the style leaves for the text of the closed list, beside the arrow and
// inside the frame, and checks both items against it.
TEST_F(WindowTest, TheClosedListShowsEachItemWhole) {
    for (int item : {0, 1}) {
        combo()->setCurrentIndex(item);
        QStyleOptionComboBox option;
        // The list's own function for filling this option is protected, so the option is built by
        // hand: state, size and font from the widget, then the two settings that alter the text
        // field.
        option.initFrom(combo());
        option.editable = false;
        option.frame = combo()->hasFrame();
        const QRect field = combo()->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, combo());
        const QString text = combo()->itemText(item);
        // Less than width - 1 is at most width - 2, the width given to elidedText() below. In a
        // field of 110 pixels the text may take 108.
        EXPECT_LT(combo()->fontMetrics().horizontalAdvance(text), field.width() - 1)
            << text.toStdString();
        // elidedText() returns the text unchanged only if it fits; otherwise it ends in an
        // ellipsis and differs.
        EXPECT_EQ(combo()->fontMetrics().elidedText(text, Qt::ElideRight, field.width() - 2), text);
    }
    EXPECT_EQ(combo()->font(), find<QLabel>("lblSelectedProgram")->font());
}

// No key has been pressed yet. Qt styles may hold the focus frame back until the keyboard has
// moved the focus, and then the first focused button would look like the others.
TEST_F(WindowTest, TheFocusedButtonShowsItsFocusFrameFromTheStart) {
    activate();
    auto* browse = find<QPushButton>("cmdSrcFile");
    ASSERT_EQ(QApplication::focusWidget(), browse);
    // The picture is taken while the button has the focus. After the focus has moved to Run, the
    // same button must look different; were the frame missing, both pictures would be equal.
    const QImage focused = browse->grab().toImage();
    find<QPushButton>("cmdExecute")->setFocus(Qt::OtherFocusReason);
    EXPECT_NE(browse->grab().toImage(), focused) << "the focused button looks like the others";
}

TEST_F(WindowTest, TabGoesRoundTheControlsInTheirOrder) {
    activate();
    // The first name stands again at the end to close the circle: seven names, six presses of Tab.
    const std::vector<QString> order = {"cmdSrcFile", "cmdDstFile", "cmdExecute",
                                        "txtDstFile", "txtSrcFile", "cboSelectedProgram",
                                        "cmdSrcFile"};
    ASSERT_EQ(QApplication::focusWidget()->objectName(), order[0]);
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Each key goes to the control that has the focus at that moment, as a real key press
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), order[i]) << "after Tab " << i;
    }
    // Qt reports Shift+Tab as a key of its own, Backtab. From the first control it must go
    // backwards to the last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cboSelectedProgram");
}

// The labels belong to the Browse buttons and not to the text boxes, so Alt with a label's letter
// lands on a button. It must stop there: pressing it would open a dialog the user did not ask for.
TEST_F(WindowTest, LabelAccessKeysOnlyMoveTheFocusAndButtonAccessKeysPress) {
    activate();
    EXPECT_EQ(find<QLabel>("lblSrcFile")->buddy(), find<QPushButton>("cmdSrcFile"));
    EXPECT_EQ(find<QLabel>("lblDstFile")->buddy(), find<QPushButton>("cmdDstFile"));
    EXPECT_EQ(find<QLabel>("lblSelectedProgram")->buddy(), combo());

    // The focus starts on cmdSrcFile, so C, which leads there, comes last. Tried first, it would
    // pass even if the key did nothing.
    const std::vector<std::pair<Qt::Key, QString>> labels = {
        {Qt::Key_T, "cmdDstFile"}, {Qt::Key_D, "cboSelectedProgram"}, {Qt::Key_C, "cmdSrcFile"}};
    for (const auto& [key, target] : labels) {
        // Sent to the window and not to a control, since access keys work wherever the focus is.
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), target);
    }
    EXPECT_TRUE(pickers.calls.empty()) << "a label's access key pressed a button";
    EXPECT_TRUE(boxes.boxes.empty());

    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    // The press comes through the event loop, so the picker's call is not recorded until the loop
    // has turned.
    QTest::qWait(300);  // an access key presses its button with a short animation
    ASSERT_EQ(pickers.calls.size(), 1u);
    EXPECT_EQ(pickers.calls[0].picker, "folder");
    QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
    QTest::qWait(300);
    // Run finds both boxes empty, because the picker above answered with an empty text. Its
    // request to fill them in therefore proves that the press arrived.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kSpecify});
}

// Tries three keys on three buttons, then Return on the other controls, then Return with Ctrl. A
// press is recognised by what it causes: a picker's call, or for Run the box that asks for the
// paths.
TEST_F(WindowTest, EnterAndSpacePressTheFocusedButtonAndNothingElse) {
    struct Case {
        const char* button;
        std::string picker;  // the picker it opens, or none for Run
    };
    const std::vector<Case> cases = {
        {"cmdSrcFile", "folder"}, {"cmdDstFile", "save"}, {"cmdExecute", ""}};
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The keypad's Enter arrives with the keypad modifier set. It must still count as a press,
    // whereas the Ctrl modifier tried at the end must not.
    const std::vector<Key> keys = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                   {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                   {"Space", Qt::Key_Space, Qt::NoModifier}};
    activate();
    for (const Case& c : cases) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(c.button) + " " + k.name);
            pickers.calls.clear();
            boxes.boxes.clear();
            auto* button = find<QPushButton>(c.button);
            // The focus is set directly for each case, so the outcome does not depend on the
            // button tried before.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, k.key, k.modifiers);
            if (c.picker.empty()) {
                EXPECT_TRUE(pickers.calls.empty());
                EXPECT_EQ(boxes.texts(), std::vector<std::string>{kSpecify});
            } else {
                // Exactly one call: a key handled both by the button and by the window would open
                // the dialog twice.
                ASSERT_EQ(pickers.calls.size(), 1u);
                EXPECT_EQ(pickers.calls[0].picker, c.picker);
                EXPECT_TRUE(boxes.boxes.empty());
            }
        }
    }
    // Elsewhere Enter presses nothing: the window has no default button.
    for (const char* name : {"txtSrcFile", "txtDstFile", "cboSelectedProgram"}) {
        SCOPED_TRACE(name);
        pickers.calls.clear();
        boxes.boxes.clear();
        auto* control = find<QWidget>(name);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_TRUE(pickers.calls.empty());
        EXPECT_TRUE(boxes.boxes.empty());
    }
    // Enter with a modifier is not a press either.
    auto* run = find<QPushButton>("cmdExecute");
    // Inside this test the local name hides the fixture's run(); nothing is exported here.
    run->setFocus(Qt::TabFocusReason);
    boxes.boxes.clear();
    QTest::keyClick(run, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(boxes.boxes.empty());
}

QAccessibleInterface* Accessible(QObject* object) {
    // Qt owns and caches the interface, so callers must not delete it. A null is reported with the
    // object's name and then returned, for the caller to check.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(face, nullptr) << object->objectName().toStdString();
    return face;
}

// A screen reader is told a role and a name. Text boxes have no caption of their own, so theirs
// must come from the label above them, while buttons use their own text.
TEST_F(WindowTest, EveryControlSpeaksToAssistiveTechnologyByItsCaption) {
    struct Case {
        const char* name;
        QAccessible::Role role;
        const char* accessibleName;
    };
    // The names lack the whole "(&R)" ending and not just its ampersand. Both Browse buttons are
    // therefore spoken alike.
    const std::vector<Case> newFormat = {
        {"txtSrcFile", QAccessible::EditableText, "PIKOツリー情報フォルダ"},
        {"txtDstFile", QAccessible::EditableText, "Fennickファイル"},
        {"cmdSrcFile", QAccessible::Button, "参照"},
        {"cmdDstFile", QAccessible::Button, "参照"},
        {"cmdExecute", QAccessible::Button, "実行"},
        {"cboSelectedProgram", QAccessible::ComboBox, "PIKOベータ版"},
    };
    for (const Case& c : newFormat) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* face = Accessible(find<QWidget>(c.name));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.role);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
    }
    EXPECT_EQ(Accessible(window.get())->text(QAccessible::Name), "PIKO to Fennick");
    // The list is named by its current item and labelled by its label.
    QAccessibleInterface* list = Accessible(combo());
    // Asks which objects label the list. Exactly one is expected, and its name must be the caption
    // without its key.
    const auto labels = list->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name),
              QString::fromUtf8("エクスポートするデータ"));

    // The source box follows the format, and the text typed is its value.
    trigger("mnuFileOldPIKO");
    // Set after the format has changed, since the change empties this box.
    src()->setText("/data/tree.pkr");
    QAccessibleInterface* source = Accessible(src());
    // The name has to follow the caption, which now says file instead of folder. A name fixed once
    // at start-up would fail here.
    EXPECT_EQ(source->text(QAccessible::Name), QString::fromUtf8("PIKOツリー情報ファイル"));
    EXPECT_EQ(source->text(QAccessible::Value), "/data/tree.pkr");
    EXPECT_EQ(Accessible(combo())->text(QAccessible::Name),
              QString::fromUtf8("旧PIKO(ver0.94以前)"));
}

// The mark goes and the letter it marks stays, even in brackets. A doubled ampersand stands for a
// real one, so A&&B becomes A&B, and one at the very end marks nothing and is kept.
TEST(AccessKeyMark, IsLeftOutOfTheSpokenCaption) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"&Run", "Run"},  {QString::fromUtf8("参照(&R)"), QString::fromUtf8("参照(R)")},
        {"A&&B", "A&B"},  {"none", "none"},
        {"end&", "end&"}, {"", ""},
    };
    for (const auto& [caption, spoken] : cases) {
        EXPECT_EQ(WithoutAccessKeyMark(caption), spoken) << caption.toStdString();
    }
}

// Sends a drag over `box` and drops it there.
bool DragAndDrop(QWidget* box, QMimeData& mime) {
    // The centre is surely inside the box, so the position gives no reason to refuse.
    const QPoint at = box->rect().center();
    // The events are sent by hand, with copy, move and link all on offer, so the choice of the
    // action is left to the box.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // In a real drag, a target that does not accept the entry gets no drop, so none is sent here
    // either.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    // The source of a drag deletes its file after a move. A box that only reads the path must
    // therefore not answer with that action, although it was offered.
    EXPECT_NE(drop.dropAction(), Qt::MoveAction) << "the file manager would move the file";
    return drop.isAccepted();
}

// Every local path may be dropped: it is taken as the pickers would take it, or a box says why
// it cannot be, never silence.
TEST_F(WindowTest, DropsAreTakenAsThePickersWouldOrRefusedWithTheirReason) {
    // As in the Browse test, the Item.dat lies one level too deep for "parent" to be accepted.
    WriteFile(dir / "parent/child/Item.dat", CrLf({"x\ty"}));
    // An existing file dropped on the destination is taken without a question and keeps its
    // upper-case ending.
    WriteFile(dir / "old.FK", "old");
    const std::string kWrong = "エクスポートするフォルダが間違っています。";
    struct Case {
        bool newFormat;
        bool onSource;
        std::string path;
        std::string expected;  // the box afterwards
        std::string warning;
    };
    // The rules differ by box. A source must exist and be of the right kind for the format; a
    // destination may be a new name, which gains .fk, but must not be a folder.
    const std::vector<Case> cases = {
        {true, true, dir / "tree/Pages", dir / "tree/Pages", ""},
        {true, true, dir / "parent", "previous", kWrong},  // only its sub-folder holds one
        {true, true, dir / "tree", "previous", kWrong},
        {true, true, dir / "old/tree.pkr", "previous", kWrong},  // not a folder
        {false, true, dir / "old/tree.pkr", dir / "old/tree.pkr", ""},
        {false, true, dir / "old/Pages.pli", dir / "old/Pages.pli", ""},
        {false, true, dir / "tree", "previous",
         "フォルダはPIKOツリー情報ファイルとして使えません。"},
        {false, true, dir / "missing.pkr", "previous",
         "ドロップされたファイルまたはフォルダが見つかりません: " + dir / "missing.pkr"},
        {true, false, dir / "日本語 の", dir / "日本語 の.fk", ""},
        {true, false, dir / "old.FK", dir / "old.FK", ""},
        {false, false, dir / "tree", "previous", "フォルダはFennickファイルとして使えません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Chosen before the box is filled, because changing the format empties the source.
        trigger(c.newFormat ? "mnuFileNewPIKO" : "mnuFileOldPIKO");
        QLineEdit* box = c.onSource ? src() : dst();
        box->setText("previous");
        boxes.boxes.clear();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Q(c.path))});
        // True for the refused paths as well: the drop is accepted and a box then explains,
        // instead of the drag failing without a word.
        EXPECT_TRUE(DragAndDrop(box, mime));
        // Lets whatever the drop has queued run first, so that a text or a box that comes a little
        // later is not missed by the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), Q(c.expected));
        if (c.warning.empty()) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, c.warning);
            EXPECT_EQ(boxes.boxes[0].title, "警告");
            EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Exclamation);
        }
    }
    EXPECT_TRUE(pickers.calls.empty());
}

// A tree whose folder has a Windows (CP932) name, as an unpacked Windows ZIP leaves it: the drop
// brings its bytes, the box shows the name decoded, and Run exports that very folder.
TEST_F(WindowTest, ADroppedTreeWithAWindowsNameIsShownDecodedAndExported) {
    // The second byte of the first character is 0x5C, which is a backslash in ASCII. Code that
    // treated it as a separator or an escape would break this name.
    const std::string soft = "\x83\x5C\x83\x74\x83\x67";  // ソフト in CP932
    WriteFile(dir / (soft + "/Item.dat"), "");            // the tree information folder's own
    WriteFile(dir / (soft + "/Pages/Item.dat"),
              CrLf({"Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo"}));
    QMimeData mime;
    // The raw bytes go into the URL percent-encoded, with only the slashes spared. The folder's
    // name becomes %83%5C%83t%83g, plain ASCII, so fromLatin1() loses nothing. A QString made from
    // the path would already have spoilt the bytes.
    const QByteArray bytes = QByteArray::fromStdString(dir / soft);
    mime.setUrls(
        {QUrl(QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/")))});
    ASSERT_TRUE(DragAndDrop(src(), mime));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty());
    // The box shows the name in readable form, which is not a path that exists on disk.
    EXPECT_EQ(src()->text(), Q(dir / "ソフト"));
    dst()->setText(Q(dir / "out.fk"));
    // The export succeeds although the text shown names no folder, so the window must have kept
    // the dropped bytes beside the text.
    run();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(ReadFile(dir / "out.fk"), NewTreeDocument());
    // Once edited, the box is a path as typed again.
    src()->setText(Q(dir / "ソフト/"));
    // The added slash makes the text differ from the one shown after the drop. The kept bytes no
    // longer apply, and the path as typed, in UTF-8, names no folder, hence the error.
    boxes.boxes.clear();
    run();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{kNoFolder});
}

// The address ends in .fk, so its ending alone would make it look like a destination. It must be
// turned down because it is not a local file.
TEST_F(WindowTest, DropsOfTextOrRemoteAddressesAreNotTakenForPaths) {
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/a.fk")});
    dst()->setText("previous");
    // False because the entry is refused, so no drop event was sent at all and no box with a
    // reason is due.
    EXPECT_FALSE(DragAndDrop(dst(), remote));
    QCoreApplication::processEvents();
    EXPECT_EQ(dst()->text(), "previous");
    ExpectFormat(true);
}

TEST_F(WindowTest, ExitClosesTheWindowWithoutAQuestion) {
    // trigger() closes the window before it returns, so there is nothing to wait for.
    trigger("mnuFileExit");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
}

// The engine itself, held at its start until the test opens the gate.
class GatedEngineTest : public WindowTest {
  protected:
    // The closure runs while the test goes on clicking, that is, on another thread than the test.
    // It therefore waits by sleeping and reads the gate as an atomic.
    Exporter exporter() override {
        return [this](const ResolvedSource& source, const std::string& destination,
                      ExportObserver* observer) {
            while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The engine gets the window's own observer, so it sees a cancel that was pressed
            // while the gate was still shut.
            return RunResolvedExport(source, destination, observer);
        };
    }
    // Shut by default: a test that starts an export must open it, or the wait for the end runs
    // out.
    std::atomic<bool> gate{false};
};

// The cancel is given while the engine is held, so the stop request is in place before its first
// step. The outcome does not depend on how fast the machine is.
TEST_F(GatedEngineTest, ACancelledExportLeavesTheOldDocumentAsItWasAndNoOtherFile) {
    WriteFile(dir / "out.fk", "old document");
    src()->setText(Q(dir / "tree"));
    dst()->setText(Q(dir / "out.fk"));
    // Answers the overwrite question that Run asks before it starts, as out.fk exists.
    boxes.answers = {MessageAnswer::Yes};
    click("cmdExecute");
    // The dialog exists as soon as Run has been pressed, even if it is not yet shown, so its
    // button can be clicked straight away.
    auto* progress = window->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    progress->findChild<QPushButton*>()->click();  // before the engine has written anything
    gate = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning(); }, 60000));
    // The first box is the overwrite question, the second tells of the cancel.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, "中止");
    EXPECT_EQ(ReadFile(dir / "out.fk"), "old document");
    // The listing includes hidden entries, so a temporary file left beside the document would show
    // up here.
    EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"old", "out.fk", "tree"}));
}

// The engine itself, held at its first progress report, after it has begun the document, until
// the test opens the gate.
class HeldEngineTest : public WindowTest {
  protected:
    // Stands between the engine and the window's observer. It passes both calls on, but keeps the
    // engine waiting inside Progress() for as long as the gate is shut.
    class Held : public ExportObserver {
      public:
        // Keeps references only, so the observer and both flags must outlive this object. They do:
        // it lives on the stack of one export, and the flags belong to the fixture.
        Held(ExportObserver& inner, std::atomic<bool>& gate, std::atomic<bool>& reached)
            : inner_(inner), gate_(gate), reached_(reached) {}
        void Progress(std::uint64_t done, std::uint64_t total) override {
            // Set before the wait, so that the test can tell that the engine has arrived here and
            // is being held.
            reached_ = true;
            while (!gate_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            inner_.Progress(done, total);
        }
        // Not held back: once the gate opens, the engine learns of a stop requested in the
        // meantime the next time it asks.
        bool StopRequested() override { return inner_.StopRequested(); }

      private:
        ExportObserver& inner_;
        std::atomic<bool>& gate_;
        std::atomic<bool>& reached_;
    };

    Exporter exporter() override {
        return [this](const ResolvedSource& source, const std::string& destination,
                      ExportObserver* observer) {
            // Lives exactly as long as the engine's run below, which uses its address.
            Held held(*observer, gate, reached);
            return RunResolvedExport(source, destination, &held);
        };
    }
    // Once opened it stays open, so only the first report is held and the later ones pass straight
    // through.
    std::atomic<bool> gate{false};
    std::atomic<bool> reached{false};
};

// An export of the engine held at its first report, over an old document.
class HeldExportTest : public HeldEngineTest {
  protected:
    // Returns with the export under way and held, the question already answered with Yes. The
    // caller then ends it in its own way and calls releaseAndExpectTheOldDocument().
    void startHeldExport() {
        // The new folders F0 to F49 go inside "tree", so the top level keeps the three entries
        // that the final listing expects.
        for (int i = 0; i < 50; ++i) {
            WriteFile(dir / ("tree/F" + std::to_string(i) + "/Item.dat"), CrLf({"x\thttp://x/"}));
        }
        WriteFile(dir / "out.fk", "old document");
        src()->setText(Q(dir / "tree"));
        dst()->setText(Q(dir / "out.fk"));
        boxes.answers = {MessageAnswer::Yes};
        click("cmdExecute");
    }
    // Lets the export go on, and checks that the window went once it had ended, leaving the old
    // document and no other file.
    void releaseAndExpectTheOldDocument() {
        // The caller has already asked the window to close. It has to stay until the export has
        // ended, and with the gate shut that cannot have happened yet.
        EXPECT_TRUE(window->isVisible()) << "the window went while the export still ran";
        gate = true;
        // Waits for the window to go and not for the export to end, since the window must close by
        // itself afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000));
        EXPECT_FALSE(window->ExportRunning());
        // The one box is the overwrite question. After a close, the usual message about the
        // cancelled export must not appear.
        EXPECT_EQ(boxes.texts().size(), 1u) << "a box besides the question";
        EXPECT_EQ(ReadFile(dir / "out.fk"), "old document");
        EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"old", "out.fk", "tree"}));
    }
};

TEST_F(HeldExportTest, ClosingTheWindowWithTheProgressShownLeavesTheOldDocumentAndNoOtherFile) {
    startHeldExport();
    auto* progress = window->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    // Both conditions are needed: the dialog appears after a delay of its own, and the engine must
    // be inside its first report for the document to have been begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible() && reached.load(); }, 10000));
    window->close();
    releaseAndExpectTheOldDocument();
}

// A stop signal sent to the program reaches the window through its event loop, and closing the
// window then stops the export as its close box does.
TEST_F(HeldExportTest, AStopSignalDuringAnExportLeavesTheOldDocumentAndNoOtherFile) {
    // Needs no atomic: the callback runs from the event loop, on the same thread as this test.
    int seen = 0;
    // Set up before the signal is raised and alive until the end of the test. Without a handler,
    // SIGTERM would end the test program itself.
    WindowSignals signalled([&](int signal) {
        seen = signal;
        window->close();
    });
    startHeldExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 10000));
    ASSERT_EQ(::raise(SIGTERM), 0);
    // raise() has returned, but the window is told only when the event loop turns, which this wait
    // makes happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen != 0; }, 10000));
    EXPECT_EQ(seen, SIGTERM);
    EXPECT_EQ(signalled.received(), SIGTERM);
    releaseAndExpectTheOldDocument();
}

// --- Run with an export that lasts: a fake engine that runs until it is released or stopped. ---

class RunningExportTest : public WindowTest {
  protected:
    Exporter exporter() override { return fake.AsExporter(); }

    // Names an existing tree and a document that does not exist, so Run starts at once without the
    // overwrite question. The fake writes nothing, so this holds for repeated runs in one test.
    void fill() {
        src()->setText(Q(dir / "tree"));
        dst()->setText(Q(dir / "out.fk"));
    }
    // Does not use find(), which reports a missing child as a failure. Here null is a proper
    // answer: tests use it to see that the dialog is gone.
    QProgressDialog* progress() { return window->findChild<QProgressDialog*>(); }
    // Presses Run and waits for the progress dialog.
    QProgressDialog* startAndWaitForProgress() {
        // The fake must not be released yet, or the export could end before the dialog is ever
        // shown. Null tells the caller that it was missing or did not appear in time.
        fill();
        click("cmdExecute");
        QProgressDialog* dialog = progress();
        if (dialog == nullptr) return nullptr;
        if (!QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000)) return nullptr;
        return dialog;
    }
    // Unlike run(), this gives back the result, so the test itself can stop when the export does
    // not end.
    bool waitForEnd() {
        return QTest::qWaitFor([&] { return !window->ExportRunning(); }, 10000);
    }

    // Its atomics may be read while the export runs. The summary must be set before Run, and the
    // record of the last run read after its end, because the export's thread uses them without a
    // lock.
    FakeExporter fake;
};

// Follows one export from the press of Run to its completion box: first the time before the dialog
// is shown, then the dialog itself, then everything put back as it was.
TEST_F(RunningExportTest, RunsBehindAProgressDialogWithRunDisabledAndTheWindowTakingNoInput) {
    activate();
    // The counts must be in place before the click, since the fake reads them on its own thread
    // when it is released.
    fake.summary.folders = 2;
    fake.summary.pages = 5;
    fill();
    click("cmdExecute");
    ASSERT_TRUE(window->ExportRunning());
    EXPECT_FALSE(find<QPushButton>("cmdExecute")->isEnabled());
    EXPECT_TRUE(BusyCursorShown());
    // Assistive technology meets every control and menu as taking no input.
    const std::vector<const char*> controls = {"cboSelectedProgram", "txtSrcFile", "cmdSrcFile",
                                               "txtDstFile",         "cmdDstFile", "cmdExecute"};
    // Used twice, with false during the export and true after it, so that a control left disabled
    // at the end is found by the same list.
    auto expectEnabled = [&](bool enabled) {
        for (const char* name : controls) {
            // Asks the accessible state and not isEnabled(), as this is what a screen reader is
            // told.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(find<QWidget>(name));
            ASSERT_NE(face, nullptr) << name;
            EXPECT_EQ(face->state().disabled, !enabled) << name;
        }
        for (const char* name :
             {"mnuFileNewPIKO", "mnuFileOldPIKO", "mnuFileExit", "mnuHelpAbout"}) {
            EXPECT_EQ(find<QAction>(name)->isEnabled(), enabled) << name;
        }
        QAccessibleInterface* menus = QAccessible::queryAccessibleInterface(window->menuBar());
        ASSERT_NE(menus, nullptr);
        // The titles in the menu bar are its children and have a state of their own, apart from
        // that of the commands inside them.
        for (int i = 0; i < menus->childCount(); ++i) {
            EXPECT_EQ(menus->child(i)->state().disabled, !enabled)
                << menus->child(i)->text(QAccessible::Name).toStdString();
        }
    };
    expectEnabled(false);
    QProgressDialog* dialog = progress();
    ASSERT_NE(dialog, nullptr);
    // A short export should not make a dialog flash up, so it exists already but stays hidden at
    // first.
    EXPECT_FALSE(dialog->isVisible()) << "shown before the export has lasted";

    // Meanwhile the window repaints but takes no input.
    QTest::mouseClick(find<QPushButton>("cmdSrcFile"), Qt::LeftButton);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(src(), Qt::Key_A);
    // Long enough for an animated press of a button to finish. If no picker has been called by
    // then, the input was refused and not merely late.
    QTest::qWait(300);
    EXPECT_TRUE(pickers.calls.empty());
    EXPECT_EQ(src()->text(), Q(dir / "tree"));
    // Called directly, which gets past the disabled button. The handler must refuse by itself, and
    // the count of one run checked below shows that it did.
    window->cmdExecute_Click();  // a second Run starts nothing

    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
    // Keys go to the active window, so Escape can cancel only if the dialog becomes active when it
    // appears.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << "Escape would not reach the dialog";
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QString::fromUtf8("キャンセル"));
    auto* bar = dialog->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // The fake reports 0 of 100 first, then one more about every 5 milliseconds, and stays at 99
    // until it is released. The value thus rises soon but does not reach the end by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 10000))
        << "the bar does not follow the export";
    EXPECT_LE(bar->value(), bar->maximum());
    // Assistive technology finds the dialog by its title, the state, and the bar with its value.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Dialog);
    EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8("エクスポート"));
    EXPECT_EQ(spoken->text(QAccessible::Description),
              QString::fromUtf8("エクスポートしています..."));
    QAccessibleInterface* spokenBar = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(spokenBar, nullptr);
    EXPECT_EQ(spokenBar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(spokenBar->text(QAccessible::Name), QString::fromUtf8("エクスポートしています..."));
    ASSERT_NE(spokenBar->valueInterface(), nullptr);
    // Compared with the bar itself and not with a fixed number, so the window is free to scale the
    // progress.
    EXPECT_EQ(spokenBar->valueInterface()->maximumValue().toInt(), bar->maximum());
    EXPECT_GT(spokenBar->valueInterface()->currentValue().toInt(), 0);
    QAccessibleInterface* spokenCancel = QAccessible::queryAccessibleInterface(cancel);
    ASSERT_NE(spokenCancel, nullptr);
    EXPECT_EQ(spokenCancel->text(QAccessible::Name), QString::fromUtf8("キャンセル"));

    // The fake notices this on its next round, a few milliseconds later, and ends with the summary
    // set above.
    fake.release = true;
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(fake.runs, 1);
    EXPECT_EQ(fake.source, dir / "tree");
    EXPECT_EQ(fake.destination, dir / "out.fk");
    EXPECT_EQ(fake.kind, SourceKind::New);
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(boxes.boxes[0].extras.informativeText, ReportOf(fake.summary).counts);
    // The dialog must be deleted and not just hidden, or the next export would find the old one.
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(find<QPushButton>("cmdExecute")->isEnabled());
    // Run was disabled during the export, which takes the focus away from a control, so the window
    // has to give it back.
    EXPECT_EQ(window->focusWidget(), find<QPushButton>("cmdExecute"));
    expectEnabled(true);
}

TEST_F(RunningExportTest, CancelStopsTheExportAndSaysSo) {
    // The fake is not released in any case, so the action tried is the only thing that can end the
    // export.
    const std::vector<std::pair<const char*, std::function<void(QProgressDialog*)>>> cases = {
        {"cancel button", [](QProgressDialog* d) { d->findChild<QPushButton*>()->click(); }},
        {"Escape", [](QProgressDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QProgressDialog* d) { d->close(); }},
    };
    activate();
    for (const auto& [what, cancel] : cases) {
        SCOPED_TRACE(what);
        boxes.boxes.clear();
        // The fake only ever sets this flag. Left from the case before, it would let the check
        // below pass without a stop.
        fake.stopSeen = false;
        QProgressDialog* dialog = startAndWaitForProgress();
        ASSERT_NE(dialog, nullptr);
        cancel(dialog);
        ASSERT_TRUE(waitForEnd());
        EXPECT_TRUE(fake.stopSeen);
        // One box in each case: no overwrite question comes first, because the fake has written no
        // document.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "中止");
        EXPECT_EQ(boxes.boxes[0].text, "エクスポートを中止しました。");
        EXPECT_EQ(boxes.boxes[0].style, MessageStyle::Exclamation);
        EXPECT_FALSE(boxes.boxes[0].busyCursor);
        EXPECT_TRUE(find<QPushButton>("cmdExecute")->isEnabled());
    }
}

TEST_F(RunningExportTest, CompletionBoxGivesTheCountsAndListsTheFoldersWrittenWithQuestionMarks) {
    // Set before the start, so the fake ends in its first round and no dialog needs to be waited
    // for.
    fake.release = true;
    struct Case {
        std::vector<std::string> inexact;
        std::vector<UnreadableEntry> unreadable;
    };
    // The three cases add up: counts alone, then folders with inexact names, then an unreadable
    // folder too. The byte 0x81 alone is not valid UTF-8, and the carriage return must appear in
    // the details as the four characters \x0D, so that one folder stays on one line.
    const std::vector<Case> cases = {
        {{}, {}},
        {{dir / "tree/A\x81", dir / "tree/B\rC"}, {}},
        {{dir / "tree/A\x81"}, {{dir / "tree/D", true, fs::Error::System(EACCES)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inexact.size());
        boxes.boxes.clear();
        fake.summary.folders = 3;
        fake.summary.pages = 12;
        fake.summary.inexactFolders = c.inexact;
        fake.summary.unreadable = c.unreadable;
        fill();
        run();
        // Made from the same summary that the fake returned, so the box must show the report's own
        // notes, while the counts are also looked for as the numbers 3 and 12.
        const ExportReport report = ReportOf(fake.summary);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const ShownBox& box = boxes.boxes[0];
        EXPECT_EQ(box.text, kCompleted);
        EXPECT_EQ(box.title, "完了");
        EXPECT_EQ(box.style, MessageStyle::Information);
        EXPECT_NE(box.extras.informativeText.find("3"), std::string::npos);
        EXPECT_NE(box.extras.informativeText.find("12"), std::string::npos);
        if (c.inexact.empty()) {
            EXPECT_EQ(box.extras.informativeText, report.counts);
            EXPECT_EQ(box.extras.details, "");
        } else if (c.unreadable.empty()) {
            EXPECT_EQ(box.extras.informativeText, report.counts + "\n" + report.inexactNote);
            // Under its heading, one folder a line: a CR in a name is shown, never a line break.
            EXPECT_EQ(box.extras.details, "「?」に置き換えて書き込んだフォルダ名:\n" +
                                              report.inexactFolders[0] + "\n" +
                                              dir / "tree/B\\x0DC");
        } else {
            // The notes follow a fixed order, one a line: the counts, the inexact names, the
            // unreadable entries.
            EXPECT_EQ(box.extras.informativeText,
                      report.counts + "\n" + report.inexactNote + "\n" + report.unreadableNote);
            // A blank line separates the two lists. The unreadable entry is introduced as a folder
            // and ends with the reason for the error number EACCES.
            EXPECT_EQ(box.extras.details, "「?」に置き換えて書き込んだフォルダ名:\n" +
                                              report.inexactFolders[0] +
                                              "\n\n読み込めなかったファイルとフォルダ:\n"
                                              "フォルダ " +
                                              dir / "tree/D" + " (アクセスが拒否されました)");
        }
    }
}

// The same window is closed twice, once before the progress dialog has appeared and once with it
// shown, and must afterwards still be able to export.
TEST_F(RunningExportTest, ClosingTheWindowStopsTheExportAndGoesWhenItHasEnded) {
    activate();
    for (const bool progressShown : {false, true}) {
        SCOPED_TRACE(progressShown ? "with the progress dialog" : "before the progress dialog");
        // Cleared for each round, so that the stop seen is the one caused by this close.
        fake.stopSeen = false;
        if (progressShown) {
            ASSERT_NE(startAndWaitForProgress(), nullptr);
            // Nothing modal stands between the window system's close request and the window.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        } else {
            fill();
            click("cmdExecute");
            // Waits until the fake is really running, so that the close meets an export under way
            // and not one about to start.
            ASSERT_TRUE(QTest::qWaitFor([&] { return fake.running.load(); }, 10000));
        }
        window->close();
        // The fake ends only because the close asked it to stop; the window may go once that has
        // happened.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000))
            << "the window stayed after the export had ended";
        EXPECT_TRUE(fake.stopSeen);
        EXPECT_FALSE(fake.running);
        EXPECT_FALSE(window->ExportRunning());
        // Gives a box or a dialog that comes late the time to appear before the checks that there
        // is none.
        QTest::qWait(100);
        EXPECT_TRUE(boxes.boxes.empty()) << "a box after the window has gone";
        EXPECT_EQ(progress(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        window->show();
        activate();
    }
    // Shown again, the window tells its next export and stays.
    fake.release = true;
    // The request to close must be forgotten once it has been carried out. Were it kept, this
    // export would end with the window gone and without its completion box.
    run();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(window->isVisible());
}

// Covers a cancelled dialog, one with a warning after it, accepted choices, an error and a whole
// export: after each, the keyboard user must be back on the button pressed.
TEST_F(RunningExportTest, FocusIsOnThePressedButtonAfterItsDialog) {
    fake.release = true;
    WriteFile(dir / "parent/child/Item.dat", CrLf({"x\ty"}));
    struct Case {
        const char* button;
        std::function<void()> prepare;
        std::size_t boxes;
    };
    // The preparations rely on `release` being set, so the export in the last case ends by itself.
    const std::vector<Case> cases = {
        {"cmdSrcFile", [&] { pickers.answer = ""; }, 0},
        {"cmdSrcFile", [&] { pickers.answer = Q(dir / "parent"); }, 1},  // with its warning
        {"cmdSrcFile", [&] { pickers.answer = Q(dir / "tree/Pages"); }, 0},
        {"cmdDstFile", [&] { pickers.answer = Q(dir / "out"); }, 0},
        {"cmdExecute", [&] { src()->clear(); }, 1},  // the error box
        {"cmdExecute", [&] { fill(); }, 1},          // an export and its completion box
    };
    activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        c.prepare();
        boxes.boxes.clear();
        // Puts the focus elsewhere first. Otherwise it could still be on the button from the case
        // before and the check would prove nothing.
        src()->setFocus(Qt::OtherFocusReason);
        // As its access key presses it: without taking the focus first.
        find<QPushButton>(c.button)->animateClick();
        // The press happens a moment after animateClick() has returned. Without this pause the
        // wait below would find no export running and end before there was one.
        QTest::qWait(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning(); }, 10000));
        EXPECT_EQ(boxes.boxes.size(), c.boxes);
        EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(c.button));
    }
}

// --- Start-up with a command line: the program itself, where a platform for its window is at
// hand. ---

// With arguments the program is the console: one export, told on the console, and its end, with
// no window and no box (either would wait on the platform for ever). The same program without
// arguments stays up with its window until a stop signal ends it.
TEST(CommandLineStart, RunsOneExportTellsItOnTheConsoleAndNeverShowsAWindowOrBox) {
    // Uses no fixture and makes no window here: the program is started as a process of its own,
    // and its status and both output streams are examined.
    TempDir dir;
    WriteFile(dir / "tree/Pages/Item.dat", CrLf({"Example\thttp://example.com/"}));
    // Set in this process for the started program to inherit. The offscreen platform lets Qt
    // create a window without a display.
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
    struct Case {
        std::vector<std::string> commandLine;
        int status;
        std::string out;
        std::string err;
    };
    const std::string cannotCreate = DescribeExportError(
        ExportError(ExportError::Operation::CreateDocument, dir / "missing/out.fk", ENOENT));
    // The status tells the outcomes apart: 2 when the arguments do not fit or the source is
    // missing, 1 when the export itself fails, 0 when it is done. Success goes to the standard
    // output and errors to the error stream, and an argument after the second is ignored.
    const std::vector<Case> cases = {
        {{dir / "tree"}, 2, "", "エラー: 引数が足りません。\n"},
        {{dir / "missing", dir / "out.fk"},
         2,
         "",
         "エラー: 指定されたファイルまたはフォルダが見つかりません。\n"},
        {{dir / "tree", dir / "out.fk", "ignored"}, 0, "完了: " + kCompleted + "\n", ""},
        {{dir / "tree", dir / "missing/out.fk"}, 1, "", "エラー: " + cannotCreate + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine.back());
        // The time limit turns a program that waits for a user into a failed test instead of one
        // that hangs.
        const ProcessResult run =
            RunProgram(PIKO2FENNICK_PATH, c.commandLine, {.timeoutSeconds = 30});
        ASSERT_FALSE(run.timedOut) << "the program waited, as a window or a box would";
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Written by the one case that succeeds; its source line has no memo, so neither has the
    // expected item.
    EXPECT_EQ(ReadFile(dir / "out.fk"),
              Golden().Folder(1, "Pages").Item("Example", "http://example.com/").bytes());

    // Without arguments the program must still be running after two seconds, when the signal is
    // sent. Had it ended earlier by itself, its status would be a different one.
    const ProcessResult window = RunProgram(
        PIKO2FENNICK_PATH, {}, {.timeoutSeconds = 30, .signal = SIGTERM, .signalAfterMs = 2000});
    EXPECT_FALSE(window.timedOut);
    // SIGTERM is 15, so the status is 143, the usual way of saying that a signal ended a program.
    EXPECT_EQ(window.status, 128 + SIGTERM) << "the window did not stay up: " << window.err;
}

}  // namespace
}  // namespace piko::test
