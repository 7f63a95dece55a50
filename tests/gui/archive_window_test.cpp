// The window with an archive as its source: typed in either format, and an archive (or a folder)
// of several trees of the selected format answered by the chooser, whose pick is then exported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "archive_chooser.h"
#include "archive_fixtures.h"
#include "fakes.h"
#include "frm_main.h"
#include "test_support.h"

namespace piko::test {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class ArchiveWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (FindTool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
        WriteFile(dir / "src/A/T/a/Item.dat", "a\thttp://a/\r\n");
        WriteFile(dir / "src/B/T/b/Item.dat", "b\thttp://b/\r\n");
        WriteFile(dir / "src/B/T/c/Item.dat", "c\thttp://c/\r\n");
        RunTool(dir / "src", {"bsdtar", "-czf", "../two.tgz", "A", "B"});
        window = std::make_unique<frmMain>(&pickers);
        ASSERT_FALSE(window->Form_Load({}).has_value());
        window->findChild<QLineEdit*>("txtSrcFile")->setText(Q(dir / "two.tgz"));
        window->findChild<QLineEdit*>("txtDstFile")->setText(Q(dir / "out.fk"));
    }

    // Calls `answer` with the chooser as soon as it is open: it is modal, so it is answered from
    // the event loop it runs.
    void WhenChooserOpens(std::function<void(ArchiveChooser*)> answer) {
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            auto* chooser = qobject_cast<ArchiveChooser*>(QApplication::activeModalWidget());
            if (chooser == nullptr || !chooser->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            answer(chooser);
        });
        timer->start(10);
    }

    void run() {
        window->findChild<QPushButton*>("cmdExecute")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning(); }, 60000));
    }

    TempDir dir;
    TemporaryFolderFor tmp_{dir / "tmp"};
    FakePickers pickers;
    FakeBoxes boxes;
    std::unique_ptr<frmMain> window;
};

TEST_F(ArchiveWindowTest, TheChooserListsTheTreesAndItsPickIsExported) {
    std::vector<std::string> listed;
    bool focused = false;
    std::string spoken;
    std::string caption;
    WhenChooserOpens([&](ArchiveChooser* chooser) {
        QListWidget* list = chooser->list();
        caption = chooser->container()->text().toStdString();
        focused = chooser->focusWidget() == list;  // the keyboard starts in the list
        spoken = list->accessibleName().toStdString();
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->item(i)->text().toStdString());
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    });
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning(); }, 60000));
    const std::string archive = dir / "two.tgz";
    // The archive named once above, each tree by its part inside it.
    EXPECT_EQ(caption, archive);
    EXPECT_EQ(listed, (std::vector<std::string>{"A/T", "B/T"}));
    EXPECT_TRUE(focused);
    // Named by its label, without the access key.
    EXPECT_EQ(spoken,
              "アーカイブの中にPIKOのデータが複数あります。エクスポートするものを選んでください");
    EXPECT_EQ(window->findChild<QLineEdit*>("txtSrcFile")->text(), Q(archive + "/B/T"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "完了");
    EXPECT_EQ(boxes.boxes[0].extras.informativeText,
              "フォルダ 2 個、ページ 2 件を書き込みました。");
}

TEST_F(ArchiveWindowTest, ACancelledChoiceExportsNothing) {
    WhenChooserOpens([](ArchiveChooser* chooser) { QTest::keyClick(chooser, Qt::Key_Escape); });
    run();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(QFile::exists(Q(dir / "out.fk")));
}

TEST_F(ArchiveWindowTest, ATypedPathInsideTheArchiveNeedsNoChoice) {
    window->findChild<QLineEdit*>("txtSrcFile")->setText(Q(dir / "two.tgz/A/T"));
    run();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "完了");
    // The old format finds no tree file there, and says which format the data is in.
    window->findChild<QComboBox*>("cboSelectedProgram")->setCurrentIndex(1);
    window->findChild<QLineEdit*>("txtSrcFile")->setText(Q(dir / "two.tgz"));
    window->findChild<QLineEdit*>("txtDstFile")->setText(Q(dir / "other.fk"));
    run();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(
        boxes.boxes[1].text,
        "アーカイブの中のデータはPIKOベータ版の形式です。エクスポートするデータにPIKOベータ版を"
        "選んでください: " +
            dir / "two.tgz");
}

TEST_F(ArchiveWindowTest, AnArchiveFromThePickerIsTakenInEitherFormat) {
    auto* source = window->findChild<QLineEdit*>("txtSrcFile");
    for (const int format : {0, 1}) {
        window->findChild<QComboBox*>("cboSelectedProgram")->setCurrentIndex(format);
        source->clear();
        pickers.answer = Q(dir / "two.tgz");
        window->findChild<QPushButton*>("cmdSrcFile")->click();
        EXPECT_EQ(source->text(), Q(dir / "two.tgz")) << format;
    }
    // Not a folder with an Item.dat, and no warning for it: the export looks inside.
    EXPECT_TRUE(boxes.boxes.empty());
}

// A folder that is no tree itself but holds two, one named in Windows bytes as an unpacked
// Windows ZIP leaves it: picked in the folder browser, offered in the same chooser, and the tree
// chosen exported by its bytes.
TEST_F(ArchiveWindowTest, AFolderOfTwoTreesOffersThemAndTheOneInWindowsBytesIsExported) {
    const std::string soft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
    WriteFile(dir / "backup/A/p/Item.dat", "a\thttp://a/\r\n");
    WriteFile(dir / ("backup/" + soft + "/q/Item.dat"), "s\thttp://s/\r\n");
    pickers.answer = Q(dir / "backup");
    window->findChild<QPushButton*>("cmdSrcFile")->click();
    ASSERT_TRUE(boxes.boxes.empty());  // taken: the chooser follows at Run
    std::string caption;
    std::vector<std::string> listed;
    WhenChooserOpens([&](ArchiveChooser* chooser) {
        caption = chooser->container()->text().toStdString();
        QListWidget* list = chooser->list();
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->item(i)->text().toStdString());
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    });
    run();
    EXPECT_EQ(caption, dir / "backup");
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "ソフト"}));
    EXPECT_EQ(window->findChild<QLineEdit*>("txtSrcFile")->text(), Q(dir / "backup/ソフト"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "完了");
    const std::string document = ReadFile(dir / "out.fk");
    EXPECT_NE(document.find("Name=q\r\n"), std::string::npos);
    EXPECT_NE(document.find("URL=http://s/\r\n"), std::string::npos);
    EXPECT_EQ(document.find("http://a/"), std::string::npos);
}

// What only the resolution can tell, each in its own words and before anything is written: a
// pipe as the source, and an archive of the old format's data with the new format selected.
TEST_F(ArchiveWindowTest, APipeAndAnArchiveOfTheOtherFormatAreToldWhatTheyAre) {
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFile(dir / "old/tree.pkr", "Pages\r\n");
    WriteFile(dir / "old/Pages.pli", "<NAME>Example\r\n<URL>http://example.com/\r\n");
    RunTool(dir / "old", {"bsdtar", "-czf", "../old.tgz", "tree.pkr", "Pages.pli"});
    struct Case {
        std::string source;
        std::string text;
    };
    const std::vector<Case> cases = {
        {dir / "fifo", "エクスポート元がファイルでもフォルダでもありません: " + dir / "fifo" +
                           " (パイプや装置からは読み込めません。いったんファイルに保存してから"
                           "指定してください)"},
        {dir / "old.tgz",
         "アーカイブの中のデータは旧PIKO(ver0.94以前)の形式です。エクスポートするデータに"
         "旧PIKO(ver0.94以前)を選んでください: " +
             dir / "old.tgz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        boxes.boxes.clear();
        window->findChild<QLineEdit*>("txtSrcFile")->setText(Q(c.source));
        run();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.text);
        EXPECT_EQ(boxes.boxes[0].title, "エラー");
        EXPECT_FALSE(QFile::exists(Q(dir / "out.fk")));
    }
}

}  // namespace
}  // namespace piko::test
