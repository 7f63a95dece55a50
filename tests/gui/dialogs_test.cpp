// The real dialogs, driven from a timer while they run modally: the About box, the Qt message
// boxes and the three pickers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "fakes.h"
#include "frm_about.h"
#include "frm_main.h"
#include "japanese_toolkit.h"
#include "pickers.h"
#include "qt_message_box.h"
#include "test_support.h"
#include "version.h"

namespace piko::test {
namespace {

// Runs `drive` on the modal dialog as soon as one is open, while `open` runs it; a dialog still
// open five seconds later is closed so that no test can hang.
void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& drive) {
    // Set before drive is called, because poll keeps ticking until this function returns: a dialog
    // that drive leaves open, or another modal one that follows it, is then not driven a second
    // time. It is read once more at the end, to tell a dialog that was driven from one that never
    // opened.
    bool driven = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || driven) return;
        driven = true;
        drive(modal);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "a modal dialog was still open after 5 s";
        // Modal dialogs can be stacked, so this closes the topmost one and asks again until none
        // is left. done() hides the dialog, which makes the one beneath it the active modal widget
        // for the next turn.
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->done(QDialog::Rejected);
        }
    });
    // Both timers have to be running before open(), which comes back only when the dialog has
    // closed: they fire from the event loop the dialog runs. Both are locals, so leaving the
    // function stops them.
    poll.start();
    guard.start(5000);
    open();
    EXPECT_TRUE(driven) << "no modal dialog opened";
}

// The box as assistive technology finds it: its role, its name, its value, and the names of
// the parts inside it.
struct Spoken {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    // Names in depth-first order, a part before the parts inside it. The widget itself is not
    // among them, and a part without a name leaves an empty string.
    QStringList parts;
};

// Call it while the widget is on screen, since invisible parts are skipped. The interface belongs
// to Qt's accessibility cache and is not deleted here. Without one, the test is marked as failed
// and an empty Spoken goes back, so the caller can still close its dialog.
Spoken SpokenOf(QWidget* widget) {
    Spoken spoken;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face == nullptr) {
        ADD_FAILURE() << "nothing for assistive technology";
        return spoken;
    }
    spoken.role = face->role();
    spoken.name = face->text(QAccessible::Name);
    spoken.value = face->text(QAccessible::Value);
    // A std::function rather than auto, because the lambda calls itself and needs a name it can
    // capture by reference.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* part) {
        for (int i = 0; i < part->childCount(); ++i) {
            QAccessibleInterface* child = part->child(i);
            // Skipping an invisible part skips its whole subtree too, so a visible child of a
            // hidden container is not counted as spoken.
            if (child == nullptr || child->state().invisible) continue;
            spoken.parts << child->text(QAccessible::Name);
            walk(child);
        }
    };
    walk(face);
    return spoken;
}

// Puts a real main window on screen with fake pickers behind it. The tests open the About box
// through the window's own menu handler, so parent, position and modality are those the program
// gives it.
class AboutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<frmMain>(&pickers);
        window->Form_Load({});
        window->activateWindow();
        // The box is measured against this window and clicks are sent to it, so it has to be shown
        // and active first. A failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    FakePickers pickers;
    FakeBoxes boxes;
    // Declared last so that it is destroyed first: the window was given a pointer to pickers,
    // which must outlive it.
    std::unique_ptr<frmMain> window;
};

// The box can be inspected only while it is open, so the callback copies each property into a
// local and then presses OK. The expectations follow once the menu handler has returned.
TEST_F(AboutTest, ShowsNameVersionCopyrightAndIconModallyCentredOnTheWindow) {
    QString title, version, copyright;
    QSize iconSize, size, minimum, maximum;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    QPoint centre;
    bool okIsDefault = false;
    bool captionsFit = true;
    Spoken spoken;
    WhileModal([&] { window->mnuHelpAbout_Click(); },
               [&](QWidget* modal) {
                   auto* box = qobject_cast<frmAbout*>(modal);
                   if (box == nullptr) {
                       ADD_FAILURE() << "the modal dialog is not the About box";
                       return;
                   }
                   title = box->windowTitle();
                   version = box->findChild<QLabel*>("lblVersion")->text();
                   copyright = box->findChild<QLabel*>("lblCopyright")->text();
                   const QPixmap icon = box->findChild<QLabel*>("picIcon")->pixmap();
                   // In device-independent units, so the screen's scale does not matter: a pixmap
                   // of 64x64 pixels with a ratio of 2 counts as 32x32.
                   iconSize = icon.deviceIndependentSize().toSize();
                   size = box->size();
                   minimum = box->minimumSize();
                   maximum = box->maximumSize();
                   flags = box->windowFlags();
                   modality = box->windowModality();
                   parent = box->parentWidget();
                   centre = box->geometry().center();
                   okIsDefault = box->findChild<QPushButton*>("cmdOK")->isDefault();
                   for (const char* name : {"lblVersion", "lblCopyright"}) {
                       const QLabel* label = box->findChild<QLabel*>(name);
                       // A label narrower than its size hint would cut its text. The flag starts
                       // true and one label that is too narrow turns it false for good.
                       captionsFit = captionsFit && label->sizeHint().width() <= label->width();
                   }
                   // Has to come before the click on OK, which closes the box and with it the
                   // parts to be walked.
                   spoken = SpokenOf(box);
                   box->findChild<QPushButton*>("cmdOK")->click();
               });
    EXPECT_EQ(title, QString::fromUtf8("バージョン情報"));
    EXPECT_EQ(spoken.role, QAccessible::Dialog);
    EXPECT_EQ(spoken.name, title);
    // The list is compared whole, so the reading order counts and one more visible part, even a
    // nameless one, fails the test.
    EXPECT_EQ(spoken.parts, (QStringList{"PIKO to Fennick", version, copyright, "OK"}));
    EXPECT_EQ(version, "PIKO to Fennick ver 1.30");
    // The literal above pins the text the user sees, and this one ties it to the constants. After
    // a version change the constants carry this check along, while the literal has to be edited by
    // hand.
    EXPECT_EQ(version, QString("%1 ver %2.%3")
                           .arg(version::kProductName)
                           .arg(version::kMajor)
                           .arg(version::kMinor));
    EXPECT_EQ(copyright, QString::fromUtf8(version::kCopyright));
    // The holder the box names is the one the licence names, not the program.
    const std::string license = ReadFile(PIKO_SOURCE_DIR "/LICENSE");
    // Splits at spaces and keeps field 2 to the end: in "© 2026 Some Name" field 0 is "©", field 1
    // is "2026" and the holder is "Some Name", with its inner space kept.
    const QString holder = copyright.section(' ', 2);
    EXPECT_TRUE(copyright.startsWith(QString::fromUtf8("© 2026 "))) << copyright.toStdString();
    // The line break at the end makes the holder fill the rest of the licence's line, so a name
    // that is merely the beginning of the licensed one does not pass.
    EXPECT_NE(license.find("Copyright (c) 2026 " + holder.toStdString() + "\n"), std::string::npos)
        << holder.toStdString();
    EXPECT_NE(holder, "piko2fennick");
    EXPECT_NE(holder, version::kProductName);
    EXPECT_EQ(iconSize, QSize(32, 32));
    EXPECT_EQ(size, QSize(294, 50));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    EXPECT_EQ(minimum, maximum);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(parent, window.get());
    // center() works in whole pixels, so halving an odd width or height can move it by one. One
    // pixel off in each direction gives 1 + 1 = 2, the most that is accepted here.
    EXPECT_LE((centre - window->geometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(okIsDefault);
    EXPECT_TRUE(captionsFit) << "the version or the copyright is cut off";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AboutTest, EnterAndTheCloseBoxCloseItAndEscapeDoesNot) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> close;
    };
    // Through the window system, where modality applies.
    auto clickRun = [this] {
        auto* run = window->findChild<QPushButton*>("cmdExecute");
        // Sent to the native window instead of the button: cmdExecute->click() would call the
        // button directly and get past the modal block. The position has to be relative to the
        // window, hence the mapping of the button's centre.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          run->mapTo(window.get(), run->rect().center()));
    };
    const std::vector<Case> cases = {
        {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"keypad Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Enter); }},
        {"close box", [](QWidget* box) { box->close(); }},
    };
    // Each round opens a fresh box, tries Escape, tries Run behind the box, and closes it last in
    // its own way. Escape goes first because its effect shows only while nothing else has closed
    // the box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool openAfterEscape = false;
        bool windowBlocked = false;
        WhileModal([&] { window->mnuHelpAbout_Click(); },
                   [&](QWidget* box) {
                       QTest::keyClick(box, Qt::Key_Escape);
                       openAfterEscape = box->isVisible();
                       // The main window takes no input meanwhile.
                       windowBlocked = QApplication::activeModalWidget() == box;
                       // If this click got through, Run would put up a message, which the fake
                       // records in boxes. The list is therefore checked to be empty after the box
                       // has closed.
                       clickRun();
                       c.close(box);
                   });
        EXPECT_TRUE(openAfterEscape);
        EXPECT_TRUE(windowBlocked);
        EXPECT_TRUE(boxes.boxes.empty()) << "Run reacted while the About box was open";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // The same click reaches Run once the box is closed.
    clickRun();
    // The counterpart to the blocked clicks: the same click now brings up exactly one message.
    // This shows that it does hit the button, so the empty list in the loop means blocked input
    // and not a missed target.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// --- The message boxes. ---

struct BoxSeen {
    // ShowAndAnswer fills this struct by position, so the order of the members has to match the
    // order of the values there.
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool busyCursor = false;
};

// Shows a real message box, records what it looks like and lets `answer` close it. *result is
// written when Show returns, so it is valid only after this call. The default text holds a CR LF
// pair, so callers that keep it also see how line ends are turned. If the modal widget is no
// message box, the defaults come back and WhileModal's guard does the closing.
BoxSeen ShowAndAnswer(MessageStyle style, const std::function<void(QMessageBox*)>& answer,
                      MessageAnswer* result, const std::string& text = "テキスト\r\n二行目") {
    BoxSeen seen;
    QtMessageBox handler;
    WhileModal([&] { *result = handler.Show(text, "タイトル", style); },
               [&](QWidget* modal) {
                   auto* box = qobject_cast<QMessageBox*>(modal);
                   if (box == nullptr) {
                       ADD_FAILURE() << "no message box";
                       return;
                   }
                   // Read before answer(), which closes the box. The cursor in particular has to
                   // be sampled while the box is up, as it may change back on closing.
                   seen = {box->windowTitle(),     box->text(),
                           box->textFormat(),      box->icon(),
                           box->standardButtons(), box->standardButton(box->defaultButton()),
                           BusyCursorShown()};
                   answer(box);
               });
    return seen;
}

TEST(QtMessageBoxTest, EachStyleHasItsIconButtonsAndDefault) {
    struct Case {
        MessageStyle style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        // What Show returns when Enter is pressed and nothing else: the answer of the default
        // button. For the question that is No, so a hasty Enter does not agree to anything.
        MessageAnswer onEnter;
    };
    const std::vector<Case> cases = {
        {MessageStyle::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageStyle::Exclamation, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageStyle::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageStyle::YesNoDefaultNo, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, MessageAnswer::No},
    };
    // A single Enter checks two things per style: which button is marked as default, and that
    // pressing it reaches the caller as the matching MessageAnswer.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        MessageAnswer answer{};
        const BoxSeen seen = ShowAndAnswer(
            c.style, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, &answer);
        EXPECT_EQ(seen.title, QString::fromUtf8("タイトル"));
        // The text went in with CR LF and is expected back with a bare LF.
        EXPECT_EQ(seen.text, QString::fromUtf8("テキスト\n二行目"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_EQ(answer, c.onEnter);
    }
}

TEST(QtMessageBoxTest, EveryBoxSpeaksItsTitleTextAndButtons) {
    QTranslator translator;
    // The translator has to be installed before the box is created, because the buttons take their
    // texts at that moment.
    ASSERT_TRUE(UseJapaneseToolkitTexts(translator));
    QtMessageBox handler;
    Spoken spoken;
    WhileModal(
        [&] {
            handler.ShowWithExtras("エクスポートしました｡", "完了", MessageStyle::Information,
                                   {"フォルダ 3 個", "/tmp/a?"});
        },
        [&](QWidget* modal) {
            spoken = SpokenOf(modal);
            static_cast<QDialog*>(modal)->accept();
        });
    // Translator and default locale belong to the whole process, so both are put back before the
    // checks. Left in place they would reach into the tests that run afterwards.
    QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(spoken.role, QAccessible::AlertMessage);
    EXPECT_EQ(spoken.name, QString::fromUtf8("完了"));
    // Title and message are spoken separately: the title is the name of the box and the message
    // its value. The second paragraph and the buttons are parts inside it, so they are looked up
    // in the list instead.
    EXPECT_EQ(spoken.value, QString::fromUtf8("エクスポートしました｡"));
    EXPECT_TRUE(spoken.parts.contains(QString::fromUtf8("フォルダ 3 個")))
        << spoken.parts.join('|').toStdString();
    EXPECT_TRUE(spoken.parts.contains("OK")) << spoken.parts.join('|').toStdString();
}

TEST(QtMessageBoxTest, TheQuestionAnswersYesOnlyForYes) {
    // Three ways of leaving the question without agreeing. Each has to come back as No, so that a
    // caller can go ahead on Yes alone and needs no third answer for a dismissed box.
    const std::vector<std::pair<const char*, std::function<void(QMessageBox*)>>> cases = {
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"close box", [](QMessageBox* box) { box->close(); }},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }},
    };
    for (const auto& [what, act] : cases) {
        SCOPED_TRACE(what);
        MessageAnswer answer{};
        ShowAndAnswer(MessageStyle::YesNoDefaultNo, act, &answer);
        EXPECT_EQ(answer, MessageAnswer::No);
    }
    MessageAnswer answer{};
    // The positive case: without it, a handler that answers No to everything would pass the loop
    // above.
    ShowAndAnswer(
        MessageStyle::YesNoDefaultNo,
        [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, &answer);
    EXPECT_EQ(answer, MessageAnswer::Yes);
}

TEST(QtMessageBoxTest, ShowsMarkupAsTextAndAnArrowOverTheBusyCursor) {
    // Stands in for a running export. Override cursors form a stack, so the box has to put its own
    // on top and take exactly that one off again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MessageAnswer answer{};
    const BoxSeen seen = ShowAndAnswer(
        MessageStyle::Information, [](QMessageBox* box) { box->accept(); }, &answer,
        "<b>/tmp/x.fk</b>");
    // The format is what matters here. text() gives back the raw string in rich text mode too, so
    // comparing the text alone would not notice that "<b>" is being drawn as bold.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, "<b>/tmp/x.fk</b>");
    EXPECT_FALSE(seen.busyCursor);
    // Checked after the box has gone and before this test removes its own cursor: the wait cursor
    // must be on top again.
    EXPECT_TRUE(BusyCursorShown()) << "the export's cursor is not back after the box";
    QApplication::restoreOverrideCursor();
    // An empty stack after one restore shows that the box neither left a cursor behind nor took
    // one too many.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtMessageBoxTest, ShowsExtrasAsPlainTextAndNoMinimiseOrMaximise) {
    QtMessageBox handler;
    QString informative, details;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    Qt::WindowFlags flags;
    // The first member becomes the second paragraph and the second the expandable details. Both
    // carry markup, and the first a CR LF pair, to show what is left alone and what is turned.
    const MessageExtras extras{"フォルダ 3 個\r\n<b>注意</b>", "/tmp/a?b\n/tmp/<i>c</i>"};
    WhileModal(
        [&] {
            handler.ShowWithExtras("エクスポートしました｡", "完了", MessageStyle::Information,
                                   extras);
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                ADD_FAILURE() << "no message box";
                return;
            }
            informative = box->informativeText();
            details = box->detailedText();
            // Found by the object name Qt gives the label inside its message box. If a Qt release
            // renames it, informativeFormat keeps AutoText and the PlainText check below fails, so
            // the test does not pass unnoticed.
            auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            if (label != nullptr) informativeFormat = label->textFormat();
            flags = box->windowFlags();
            box->accept();
        });
    EXPECT_EQ(informative, QString::fromUtf8("フォルダ 3 個\n<b>注意</b>"));
    EXPECT_EQ(informativeFormat, Qt::PlainText);
    EXPECT_EQ(details, "/tmp/a?b\n/tmp/<i>c</i>");
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // With the minimise and maximise hints gone, the close button has to be there still, since it
    // is one of the ways to dismiss the box.
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST(CompletionCounts, AreGroupedInThousands) {
    // Groups of three are counted from the right: 999 gets no comma, 1000 becomes 1,000, and the
    // largest 64-bit value, with 20 digits, gets six. That last row also shows that the count does
    // not pass through a signed or narrower type on its way.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> cases = {
        {0, 1, "フォルダ 0 個、ページ 1 件を書き込みました。"},
        {999, 1000, "フォルダ 999 個、ページ 1,000 件を書き込みました。"},
        {20000, 400000, "フォルダ 20,000 個、ページ 400,000 件を書き込みました。"},
        {1234567, UINT64_MAX,
         "フォルダ 1,234,567 個、ページ 18,446,744,073,709,551,615 件を書き込みました。"},
    };
    for (const auto& [folders, pages, counts] : cases) {
        ExportSummary summary;
        summary.folders = folders;
        summary.pages = pages;
        EXPECT_EQ(ReportOf(summary).counts, counts);
    }
    ExportSummary summary;
    // 1200 copies of one path: only the number of entries matters for the note, and it has to be
    // above 999 to need a comma.
    summary.inexactFolders.assign(1200, "/tmp/a?");
    // rfind with position 0 can match at the very start only, so this is a test for a prefix. The
    // rest of the sentence is left open.
    EXPECT_EQ(ReportOf(summary).inexactNote.rfind("1,200 個のフォルダ", 0), 0u);
}

TEST(QtMessageBoxTest, TheCompletionBoxKeepsEachSentenceOnOneLine) {
    ExportSummary summary;
    summary.folders = 20000;
    summary.pages = 400000;
    summary.inexactFolders = {"/tmp/a?"};
    const ExportReport report = ReportOf(summary);
    // The same joining as in the call below. The sentences are separated by one line feed, so the
    // paragraph should take exactly as many lines as there are sentences.
    const QString informative = QString::fromUtf8(report.counts + "\n" + report.inexactNote);
    QtMessageBox handler;
    int labelWidth = 0, wrappedHeight = 0, unwrappedHeight = 0, widestLine = 0, boxWidth = 0;
    WhileModal(
        [&] {
            handler.ShowWithExtras(report.text, report.title, report.style,
                                   {report.counts + "\n" + report.inexactNote, "/tmp/a?"});
        },
        [&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>("qt_msgbox_informativelabel");
            if (label == nullptr) {
                ADD_FAILURE() << "no second paragraph";
                // Closes the box before giving up, so that open() returns at once and does not
                // wait for the five-second guard.
                static_cast<QDialog*>(modal)->accept();
                return;
            }
            EXPECT_EQ(label->text(), informative);
            labelWidth = label->width();
            wrappedHeight = label->heightForWidth(label->width());
            // At a width no sentence reaches, only the written line break counts. If the label at
            // its real width needs the same height, nothing was wrapped in addition.
            unwrappedHeight = label->heightForWidth(100000);
            for (const QString& line : informative.split('\n')) {
                // The widest sentence sets the least width the label may have. It is measured with
                // the label's own font, so the check follows whatever font the machine has.
                widestLine = std::max(widestLine, label->fontMetrics().horizontalAdvance(line));
            }
            boxWidth = modal->width();
            static_cast<QDialog*>(modal)->accept();
        });
    EXPECT_GE(labelWidth, widestLine) << "a sentence is broken inside a word";
    EXPECT_EQ(wrappedHeight, unwrappedHeight) << "more lines than the two sentences";
    // The other limit: the box may grow to hold a whole sentence, but not beyond the usable part
    // of the screen.
    EXPECT_LE(boxWidth, QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST(ToolkitTexts, AreJapaneseWhateverTheLocale) {
    // With a Japanese system locale the texts could be Japanese without our doing. In the C locale
    // they can come from the translator alone, which is what this test is about.
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "the test runs in the C locale";
    QTranslator translator;
    ASSERT_TRUE(UseJapaneseToolkitTexts(translator));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The texts are copied while the translator is installed, and the checks wait until the global
    // state has been put back.
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString no = box.button(QMessageBox::No)->text();
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString saveLabel = dialog.labelText(QFileDialog::Accept);
    QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(QLocale::system());
    // Searched for, not compared, since a button's text may carry an access key besides the word.
    EXPECT_TRUE(yes.contains(QString::fromUtf8("はい"))) << yes.toStdString();
    EXPECT_TRUE(no.contains(QString::fromUtf8("いいえ"))) << no.toStdString();
    EXPECT_FALSE(saveLabel.contains("Save")) << saveLabel.toStdString();
}

// --- The pickers. ---

class PickerTest : public ::testing::Test {
  protected:
    // The smallest folder the picker tests share: a tree file of one byte, an existing target and
    // a subfolder. The tests count rows and name sizes from it, so another entry here changes the
    // numbers they expect.
    void SetUp() override {
        WriteFile(dir / "data/tree.pkr", "x");
        WriteFile(dir / "data/existing.fk", "old");
        MakeFolders(dir / "data/sub");
    }
    QString at(const std::string& relative) { return QString::fromStdString(dir / relative); }

    TempDir dir;
};

// Marks the test as failed and gives null for any other widget. Callers then return without
// closing it, and WhileModal's guard ends the wait.
QFileDialog* AsFileDialog(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) ADD_FAILURE() << "no file dialog";
    return dialog;
}

TEST_F(PickerTest, OpenDialogStartsInTheFolderWithTheFilterAndAcceptsOnlyExistingFiles) {
    const FileFilter filter{QString::fromUtf8("PIKOツリー情報ファイル(*.pkr)"), "*.pkr"};
    // A value the picker cannot return by itself, so that a call which never delivers a result is
    // told apart from one that returns an empty string.
    QString result = "unset";
    WhileModal([&] { result = ShowOpenDialog(nullptr, filter, at("data")); },
               [&](QWidget* modal) {
                   QFileDialog* dialog = AsFileDialog(modal);
                   if (dialog == nullptr) return;
                   EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
                   EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
                   EXPECT_EQ(dialog->nameFilters(), QStringList{filter.description});
                   EXPECT_EQ(dialog->selectedNameFilter(), filter.description);
                   EXPECT_EQ(dialog->directory().absolutePath(), at("data"));
                   EXPECT_TRUE(dialog->selectedFiles().isEmpty())
                       << "the dialog must start with no file name";
                   // Typed into the name box: selectFile() leaves a focused name box as it is.
                   auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                   if (nameBox == nullptr) {
                       ADD_FAILURE() << "no name box";
                       return;
                   }
                   // A bare name, which the dialog has to complete with its current folder:
                   // "tree.pkr" typed in data comes back as the full path of data/tree.pkr.
                   nameBox->setText("tree.pkr");
                   // QFileDialog makes accept() protected while QDialog has it public, hence the
                   // cast. The call is virtual, so the file dialog's own checks on the name still
                   // run.
                   static_cast<QDialog*>(dialog)->accept();
               });
    EXPECT_EQ(result, at("data/tree.pkr"));

    // result still holds the path from the first dialog, so the empty string expected below can
    // only come from the cancelled one.
    WhileModal([&] { result = ShowOpenDialog(nullptr, filter, at("data")); },
               [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(result, "");
}

TEST_F(PickerTest, SaveDialogReturnsTheTypedNameAsItIsWithoutAQuestion) {
    const FileFilter filter{QString::fromUtf8("Fennickファイル(*.fk)"), "*.fk"};
    // "new" shows that no extension is added to a typed name, and "existing.fk", which SetUp
    // created, that the dialog returns an existing file without asking about overwriting.
    for (const char* name : {"new", "existing.fk"}) {
        SCOPED_TRACE(name);
        QString result;
        // Starts true so that leaving the callback early, for want of a dialog or a name box,
        // counts as a failure.
        bool nestedQuestion = true;
        WhileModal([&] { result = ShowSaveDialog(nullptr, filter, at("data")); },
                   [&](QWidget* modal) {
                       QFileDialog* dialog = AsFileDialog(modal);
                       if (dialog == nullptr) return;
                       EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                       EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                       EXPECT_EQ(dialog->defaultSuffix(), "");
                       EXPECT_EQ(dialog->nameFilters(), QStringList{filter.description});
                       EXPECT_EQ(dialog->directory().absolutePath(), at("data"));
                       // Typed into the name box, as the user does.
                       auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                       if (nameBox == nullptr) {
                           ADD_FAILURE() << "no name box";
                           return;
                       }
                       nameBox->setText(QString::fromUtf8(name));
                       static_cast<QDialog*>(dialog)->accept();
                       // After accept() there should be no modal widget left, or at most the
                       // dialog itself. Anything else on top would be a question the picker has
                       // put up.
                       nestedQuestion = QApplication::activeModalWidget() != nullptr &&
                                        QApplication::activeModalWidget() != dialog;
                   });
        EXPECT_FALSE(nestedQuestion);
        EXPECT_EQ(result, at(std::string("data/") + name));
    }
    QString result = "unset";
    WhileModal([&] { result = ShowSaveDialog(nullptr, filter, at("data")); },
               [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(result, "");
}

// Covers the start folder taken as it is, a subfolder typed by name, and cancelling, each with a
// new dialog. accept() is called directly here, so what Enter does in the name box is left to a
// later test.
TEST_F(PickerTest, FolderBrowserPreselectsTheStartFolderAndOffersOnlyFolders) {
    const QString title = QString::fromUtf8("エクスポートするフォルダを選択してください。");
    QString result;
    WhileModal(
        [&] { result = BrowseForFolder(nullptr, title, at("data"), 2); },
        [&](QWidget* modal) {
            QFileDialog* dialog = AsFileDialog(modal);
            if (dialog == nullptr) return;
            EXPECT_EQ(dialog->windowTitle(), title);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_EQ(dialog->directory().absolutePath(), at("data"));
            static_cast<QDialog*>(dialog)->accept();  // at once: the start folder is the choice
        });
    EXPECT_EQ(result, at("data"));

    WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2); },
               [&](QWidget* modal) {
                   QFileDialog* dialog = AsFileDialog(modal);
                   if (dialog == nullptr) return;
                   auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                   if (nameBox == nullptr) {
                       ADD_FAILURE() << "no name box";
                       return;
                   }
                   nameBox->setText("sub");
                   static_cast<QDialog*>(dialog)->accept();
               });
    EXPECT_EQ(result, at("data/sub"));

    result = "unset";
    WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2); },
               [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(result, "");
}

// The description is what the type list shows, and the pattern holds the wildcards separated by
// spaces. The patterns are in lower case, while the tests also expect BACKUP.ZIP to match.
const FileFilter kArchives{QString::fromUtf8("アーカイブ(*.zip *.lzh *.tgz)"), "*.zip *.lzh *.tgz"};

// The names the dialog lists in its current folder, once it has listed at least `rows`.
QStringList Listed(QFileDialog* dialog, int rows) {
    auto* list = dialog->findChild<QTreeView*>("treeView");
    if (list == nullptr) {
        ADD_FAILURE() << "no file list";
        return {};
    }
    const QAbstractItemModel* model = list->model();
    // The file model reads folders in the background, so the rows arrive some time after the
    // dialog has opened. `rows` is a lower bound: surplus entries come back too and show up when
    // the caller compares the list. After a timeout the test is marked as failed and the names
    // found so far are returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) >= rows; }, 5000));
    QStringList names;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        names << model->index(row, 0, list->rootIndex()).data().toString();
    }
    // Sorted so that the result does not depend on the view's order. The comparison is
    // case-sensitive and puts capitals first: BACKUP.ZIP, old.lzh, sub.
    names.sort();
    return names;
}

// Makes `name` the current entry of the list, as a click on it does.
void ChooseInList(QFileDialog* dialog, const QString& name) {
    // Looks once and does not wait, so the entry has to be there already. The tests call Listed
    // first for that reason.
    auto* list = dialog->findChild<QTreeView*>("treeView");
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex entry = model->index(row, 0, list->rootIndex());
        if (entry.data().toString() != name) continue;
        // Goes through the selection model so that the dialog hears of the change and can react as
        // to a click. The flag for rows selects the other columns along with the name.
        list->selectionModel()->setCurrentIndex(
            entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    ADD_FAILURE() << name.toStdString() << " is not listed";
}

// Finds the button by its standard role, so its translated text plays no part. A dialog without an
// Open button gives null, which the callers check.
QPushButton* AcceptButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
}

// Enter in the name box opens the folder typed there, by a name or a whole path, and the dialog
// stays; the accept button then chooses the folder shown. Enter on nothing, or on the folder
// shown, chooses it as before.
TEST_F(PickerTest, FolderBrowserEnterOnAFolderNameOpensThatFolder) {
    MakeFolders(dir / "data/sub/deeper");
    const QString title = QString::fromUtf8("エクスポートするフォルダを選択してください。");
    struct Case {
        const char* what;
        FileFilter files;
        std::vector<QString> typed;  // each followed by Enter
        QString shownAfter;          // the folder shown once they are typed
        bool stillOpen;              // then the accept button is pressed
        QString expected;
    };
    // In the second case the names build on each other: "sub" leads from data to data/sub, and
    // "deeper" is found only if that step really changed the folder shown. The last case types
    // nothing, so its Enter chooses data and closes the dialog, and stillOpen is false.
    const std::vector<Case> cases = {
        {"a name", {}, {"sub"}, at("data/sub"), true, at("data/sub")},
        {"a name, then a deeper one",
         {},
         {"sub", "deeper"},
         at("data/sub/deeper"),
         true,
         at("data/sub/deeper")},
        {"a whole path",
         {},
         {at("data/sub/deeper")},
         at("data/sub/deeper"),
         true,
         at("data/sub/deeper")},
        {"with archives offered", kArchives, {"sub"}, at("data/sub"), true, at("data/sub")},
        {"nothing typed", {}, {""}, at("data"), false, at("data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString result = "unset";
        QString shown;
        bool open = false;
        WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2, c.files); },
                   [&](QWidget* modal) {
                       QFileDialog* dialog = AsFileDialog(modal);
                       if (dialog == nullptr) return;
                       // Enter may close the dialog, and qWait handles events in between. The
                       // QPointer turns null if the dialog is deleted meanwhile, so it can be
                       // asked where a plain pointer could not.
                       QPointer<QFileDialog> alive(dialog);
                       auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                       if (nameBox == nullptr) {
                           ADD_FAILURE() << "no name box";
                           return;
                       }
                       for (const QString& typed : c.typed) {
                           nameBox->setFocus();
                           nameBox->setText(typed);
                           QTest::keyClick(nameBox, Qt::Key_Return);
                           QTest::qWait(50);
                           // The dialog has closed because Enter chose the folder. `open` stays
                           // false, which is right for the case with nothing typed and a failure
                           // for the others.
                           if (alive.isNull() || !alive->isVisible()) return;
                       }
                       open = alive->isVisible();
                       shown = alive->directory().absolutePath();
                       // Opening a folder has to clear the name box. A "sub" left there would be
                       // read against the folder now shown, as data/sub/sub, when the accept
                       // button is pressed.
                       EXPECT_EQ(nameBox->text(), "");
                       if (QPushButton* accept = AcceptButton(alive)) accept->click();
                   });
        EXPECT_EQ(open, c.stillOpen);
        // If the dialog closed on Enter, `shown` was never filled in, so there is nothing to
        // compare.
        if (c.stillOpen) {
            EXPECT_EQ(shown, c.shownAfter);
        }
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(PickerTest, OpenDialogOffersArchivesAsASecondTypeAfterTheTreeFile) {
    WriteFile(dir / "data/BACKUP.ZIP", "x");  // as Windows names them
    WriteFile(dir / "data/old.lzh", "x");
    WriteFile(dir / "data/notes.txt", "x");
    const FileFilter trees{QString::fromUtf8("PIKOツリー情報ファイル(*.pkr)"), "*.pkr"};
    QStringList filters, first, second;
    QString result;
    WhileModal([&] { result = ShowOpenDialog(nullptr, trees, at("data"), {kArchives}); },
               [&](QWidget* modal) {
                   QFileDialog* dialog = AsFileDialog(modal);
                   if (dialog == nullptr) return;
                   filters = dialog->nameFilters();
                   EXPECT_EQ(dialog->selectedNameFilter(), trees.description);
                   // With the tree file's type, the list holds tree.pkr and the folder sub, which
                   // makes two rows. Folders stay whatever the type, so that the user can still
                   // move around.
                   first = Listed(dialog, 2);
                   // The second type, picked from the list by the keyboard.
                   auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
                   if (types == nullptr) {
                       ADD_FAILURE() << "no type list";
                       return;
                   }
                   // On a closed combo box the Down key goes to the next entry and reports it as
                   // the user's choice, which makes the dialog apply the second filter. Setting
                   // the index from code would not go the same way.
                   QTest::keyClick(types, Qt::Key_Down);
                   QTest::qWait(100);
                   // The old list had two rows, so waiting for three cannot be satisfied by rows
                   // the first filter left behind.
                   second = Listed(dialog, 3);
                   ChooseInList(dialog, "BACKUP.ZIP");
                   static_cast<QDialog*>(dialog)->accept();
               });
    EXPECT_EQ(filters, (QStringList{trees.description, kArchives.description}));
    EXPECT_EQ(first, (QStringList{"sub", "tree.pkr"}));
    EXPECT_EQ(second, (QStringList{"BACKUP.ZIP", "old.lzh", "sub"}));
    EXPECT_EQ(result, at("data/BACKUP.ZIP"));
}

TEST_F(PickerTest, FolderBrowserOffersArchivesBesideFoldersAndTakesEither) {
    WriteFile(dir / "data/BACKUP.ZIP", "x");
    WriteFile(dir / "data/old.lzh", "x");
    WriteFile(dir / "data/notes.txt", "x");
    const QString title = QString::fromUtf8("エクスポートするフォルダを選択してください。");
    struct Case {
        const char* what;
        std::function<void(QFileDialog*)> choose;  // then the accept button is pressed
        QString expected;
    };
    // Makes a step that types the given name. The name is captured by value, because the step runs
    // later, when the parameter of this lambda no longer exists.
    auto typed = [](const QString& name) {
        return [name](QFileDialog* dialog) {
            if (auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                nameBox->setText(name);
            }
        };
    };
    const std::vector<Case> cases = {
        {"an archive in the list", [](QFileDialog* dialog) { ChooseInList(dialog, "BACKUP.ZIP"); },
         at("data/BACKUP.ZIP")},
        {"a typed archive", typed("old.lzh"), at("data/old.lzh")},
        {"a folder in the list", [](QFileDialog* dialog) { ChooseInList(dialog, "sub"); },
         at("data/sub")},
        {"the start folder", [](QFileDialog*) {}, at("data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList listed;
        bool acceptable = false;
        QString result = "unset";
        WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2, kArchives); },
                   [&](QWidget* modal) {
                       QFileDialog* dialog = AsFileDialog(modal);
                       if (dialog == nullptr) return;
                       // Three of the six entries: the folder and the two archives. tree.pkr,
                       // existing.fk and notes.txt match no archive pattern and must not be
                       // offered.
                       listed = Listed(dialog, 3);
                       c.choose(dialog);
                       QPushButton* accept = AcceptButton(dialog);
                       // The button is switched on and off in response to events, so it gets up to
                       // two seconds to follow the choice. Clicking it while disabled would do
                       // nothing and leave the dialog open.
                       acceptable = accept != nullptr &&
                                    QTest::qWaitFor([&] { return accept->isEnabled(); }, 2000);
                       if (acceptable) {
                           accept->click();
                       } else {
                           // Closes the dialog so that the remaining cases still run. The failure
                           // shows twice then: the button was off, and the result is not the
                           // expected path.
                           static_cast<QDialog*>(dialog)->reject();
                       }
                   });
        EXPECT_EQ(listed, (QStringList{"BACKUP.ZIP", "old.lzh", "sub"}));
        EXPECT_TRUE(acceptable) << "the accept button is off";
        EXPECT_EQ(result, c.expected);
    }
    // Enter in the name box, and a double click in the list, take an archive too.
    QString result;
    WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2, kArchives); },
               [&](QWidget* modal) {
                   QFileDialog* dialog = AsFileDialog(modal);
                   if (dialog == nullptr) return;
                   // Called for its wait alone: the names were compared above, and here the
                   // archive just has to be known to the file model before it is chosen.
                   Listed(dialog, 3);
                   auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                   if (nameBox == nullptr) return;
                   nameBox->setText("old.lzh");
                   // Lets the events set off by the new text be handled before Enter arrives.
                   QTest::qWait(50);
                   QTest::keyClick(nameBox, Qt::Key_Return);
               });
    EXPECT_EQ(result, at("data/old.lzh"));
    WhileModal([&] { result = BrowseForFolder(nullptr, title, at("data"), 2, kArchives); },
               [&](QWidget* modal) {
                   QFileDialog* dialog = AsFileDialog(modal);
                   if (dialog == nullptr) return;
                   Listed(dialog, 3);
                   auto* list = dialog->findChild<QTreeView*>("treeView");
                   ChooseInList(dialog, "BACKUP.ZIP");
                   // visualRect gives viewport coordinates, so the mouse events below go to the
                   // viewport and not to the list itself.
                   const QRect row = list->visualRect(list->currentIndex());
                   // A double click is a click and a second press.
                   QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
                   QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
               });
    // The previous dialog returned old.lzh, so this value cannot be left over from it.
    EXPECT_EQ(result, at("data/BACKUP.ZIP"));
}

// Every text the dialog shows, its tool tips included.
QStringList ShownTexts(QWidget* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Asks whether the widget would be seen within the dialog, which leaves out those the
        // dialog has hidden, such as a type row that is not offered.
        if (!w->isVisibleTo(dialog)) continue;
        texts << w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Takes the entries of the closed list as well, since the user sees them on opening
            // it.
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        }
    }
    // Removes the many empty tool tips. An empty string equals a null one here, so both go.
    texts.removeAll(QString());
    return texts;
}

struct PickerSeen {
    std::map<QString, QStringList> rows;       // name: size, type, date
    std::vector<std::pair<int, int>> columns;  // per column: the width shown, the width needed
    int placesNeeded = 0;
    int placesShown = 0;
    QStringList texts;
    bool instructionAbove = false;
    bool typeRowShown = true;
    // Stays true when there is no type row, as nothing can be cut off then. LookAt turns it false
    // at the first type that does not fit.
    bool typeShownWhole = true;
};

// Gathers what a picker shows without changing it, so that the dialog can be rejected afterwards
// and one set of checks serves open, save and folder pickers alike. `rows` is the least number of
// entries to wait for. If the list or the places are missing, the defaults come back.
PickerSeen LookAt(QFileDialog* dialog, int rows) {
    PickerSeen seen;
    auto* list = dialog->findChild<QTreeView*>("treeView");
    auto* places = dialog->findChild<QListView*>("sidebar");
    if (list == nullptr || places == nullptr) {
        ADD_FAILURE() << "no file list or no places";
        return seen;
    }
    const QAbstractItemModel* model = list->model();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) >= rows; }, 5000));
    QTest::qWait(200);  // for the file model to read the entries' details
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        QStringList columns;
        // Column 0 is the name, which serves as the key of the map; columns 1 to 3 are size, type
        // and date, so index 0 of the stored list is the size.
        for (int column = 1; column < 4; ++column) {
            columns << model->index(row, column, list->rootIndex()).data().toString();
        }
        seen.rows[model->index(row, 0, list->rootIndex()).data().toString()] = columns;
    }
    for (int column = 0; column < 4; ++column) {
        // The width needed is the larger of the widest cell and the heading. The cast is there
        // because QTreeView makes sizeHintForColumn() protected, while its base class has it
        // public.
        seen.columns.emplace_back(
            list->header()->sectionSize(column),
            std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column),
                     list->header()->sectionSizeHint(column)));
    }
    seen.placesNeeded = places->sizeHintForColumn(0);
    seen.placesShown = places->viewport()->width();
    seen.texts = ShownTexts(dialog);
    if (auto* instruction = dialog->findChild<QLabel*>("instruction")) {
        // The label counts if it is visible, ends above the top of the list and repeats the window
        // title. geometry() is relative to the label's parent and the list's position to the
        // dialog, so the comparison relies on the label sitting directly in the dialog.
        seen.instructionAbove =
            instruction->isVisible() &&
            instruction->geometry().bottom() < list->mapTo(dialog, QPoint(0, 0)).y() &&
            instruction->text() == dialog->windowTitle();
    }
    auto* type = dialog->findChild<QComboBox*>("fileTypeCombo");
    seen.typeRowShown = type != nullptr && type->isVisible();
    if (seen.typeRowShown) {
        // Each type is measured, not just the selected one, since any of them can become the text
        // in the box. With the allowance of 40 pixels, a text 300 pixels wide needs a box of at
        // least 340.
        for (int i = 0; i < type->count(); ++i) {
            // The style's frame and arrow take their part of the box.
            seen.typeShownWhole =
                seen.typeShownWhole &&
                type->fontMetrics().horizontalAdvance(type->itemText(i)) + 40 <= type->width();
        }
    }
    return seen;
}

TEST_F(PickerTest, EveryPickerSpeaksJapaneseInAnyLocaleAndShowsItsColumnsWhole) {
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "the test runs in the C locale";
    QTranslator translator;
    ASSERT_TRUE(UseJapaneseToolkitTexts(translator));
    // One byte more would move the size to the next unit and make it shorter, so 1,023 with its
    // comma tests the size column at its widest.
    WriteFile(dir / "data/wide.pkr", std::string(1023, 'x'));  // the widest size in bytes
    const QString title = QString::fromUtf8("エクスポートするフォルダを選択してください。");
    const FileFilter filter{QString::fromUtf8("Fennickファイル(*.fk)"), "*.fk"};
    // The window's, the longest type a picker shows.
    const FileFilter archives{QString::fromStdString(ArchiveFilter().description),
                              QString::fromStdString(ArchiveFilter().pattern)};
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // The expected dates come from the files themselves and are formatted in an explicitly
    // Japanese locale, so the default locale has no say in them.
    const QString date =
        japanese.toString(QFileInfo(at("data/tree.pkr")).lastModified(), QLocale::ShortFormat);
    const QString folderDate =
        japanese.toString(QFileInfo(at("data/sub")).lastModified(), QLocale::ShortFormat);
    struct Case {
        const char* picker;
        std::function<void()> open;
        int rows;
    };
    // The row counts follow from the files in data: "*" shows existing.fk, tree.pkr, wide.pkr and
    // sub, which makes 4; "*.fk" shows existing.fk and sub, which makes 2. The folder pickers show
    // just sub, because this test puts no archive there.
    const std::vector<Case> cases = {
        {"open",
         [&] {
             ShowOpenDialog(nullptr, {"all", "*"}, at("data"), {archives});
         },
         4},
        {"save", [&] { ShowSaveDialog(nullptr, filter, at("data")); }, 2},
        {"folder", [&] { BrowseForFolder(nullptr, title, at("data"), 2); }, 1},
        {"folder or archive", [&] { BrowseForFolder(nullptr, title, at("data"), 2, archives); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        PickerSeen seen;
        WhileModal(c.open, [&](QWidget* modal) {
            if (QFileDialog* dialog = AsFileDialog(modal)) {
                seen = LookAt(dialog, c.rows);
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        // A folder has no size, and its type must be the word フォルダ. If sub were missing,
        // operator[] would add an empty list, and the comparison would fail without crashing.
        EXPECT_EQ(seen.rows["sub"], (QStringList{"", QString::fromUtf8("フォルダ"), folderDate}));
        if (std::string(c.picker) == "open") {
            // Has to be an ASSERT: the lines below index into the list, which would be empty if
            // the file were not there.
            ASSERT_EQ(seen.rows.count("tree.pkr"), 1u);
            EXPECT_EQ(seen.rows["tree.pkr"][0], QString::fromUtf8("1 バイト"));
            EXPECT_EQ(seen.rows["tree.pkr"][1], QString::fromUtf8("PIKOツリー情報ファイル"));
            EXPECT_EQ(seen.rows["tree.pkr"][2], date);
            // value(0) gives an empty string for a missing row, so this line needs no check of its
            // own beforehand.
            EXPECT_EQ(seen.rows["wide.pkr"].value(0), QString::fromUtf8("1,023 バイト"));
        }
        for (std::size_t column = 0; column < seen.columns.size(); ++column) {
            EXPECT_GE(seen.columns[column].first, seen.columns[column].second)
                << "column " << column << " is cut off";
        }
        EXPECT_GE(seen.placesShown, seen.placesNeeded) << "the places are cut off";
        for (const QString& text : seen.texts) {
            // Words that would betray a text the translation missed. ディレクトリ is Japanese, but the
            // pickers are to say フォルダ throughout, so it counts as foreign too.
            for (const char* foreign : {"ディレクトリ", "Folder", "Directory", "Look in"}) {
                EXPECT_FALSE(text.contains(QString::fromUtf8(foreign))) << text.toStdString();
            }
        }
        // The prefix covers both "folder" and "folder or archive": both show the instruction above
        // the list, while the open and save pickers must not.
        const bool folderPicker = std::string(c.picker).starts_with("folder");
        EXPECT_EQ(seen.instructionAbove, folderPicker);
        // Of the four, the plain folder picker alone has no types to choose from. Once archives
        // are offered as well, the row has to be there.
        EXPECT_EQ(seen.typeRowShown, std::string(c.picker) != "folder");
        EXPECT_TRUE(seen.typeShownWhole) << "a file type is cut off";
    }
    QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace piko::test
