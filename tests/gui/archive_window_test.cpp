// The window with an archive as its source: typed in either format, and an archive of several
// trees of the selected format answered by the chooser, whose pick is then exported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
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
    WhenChooserOpens([&](ArchiveChooser* chooser) {
        QListWidget* list = chooser->list();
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
    EXPECT_EQ(listed, (std::vector<std::string>{archive + "/A/T", archive + "/B/T"}));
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
    // The old format finds no tree file there and says so.
    window->findChild<QComboBox*>("cboSelectedProgram")->setCurrentIndex(1);
    window->findChild<QLineEdit*>("txtSrcFile")->setText(Q(dir / "two.tgz"));
    window->findChild<QLineEdit*>("txtDstFile")->setText(Q(dir / "other.fk"));
    run();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text,
              "アーカイブの中にPIKOのデータが見つかりません: " + dir / "two.tgz");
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

}  // namespace
}  // namespace piko::test
