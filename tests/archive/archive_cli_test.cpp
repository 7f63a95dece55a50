// The command line with an archive: the same lines as for the tree on disk, the candidates each
// on a line of its own, ready to copy, and the exit statuses of the other sources.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive_fixtures.h"
#include "cp932.h"
#include "test_support.h"

namespace piko {
namespace {

using test::ProcessResult;
using test::TempDir;

class ArchiveCommandLine : public testing::Test {
  protected:
    void SetUp() override {
        const char* program = std::getenv("PIKO2FENNICK");
        ASSERT_TRUE(program != nullptr && *program != '\0') << "PIKO2FENNICK must name the program";
        program_ = program;
        if (test::FindTool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        return test::RunProgram(program_, arguments, {.timeoutSeconds = 60});
    }

    std::string program_;
    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

TEST_F(ArchiveCommandLine, ReadsLikeTheTreeOnDisk) {
    test::WriteSample(dir_ / "disk", false);
    // A folder name that the document cannot hold, for the warning line.
    test::WriteFile(dir_ / ("disk/" + cp932::FromUtf8(test::kSampleTreeFolder) + "/한국/Item.dat"),
                    "k\thttp://k/\r\n");
    test::RunTool(dir_ / "disk", {"bsdtar", "-czf", "../backup.tgz", "PIKO"});

    const ProcessResult fromDisk =
        Run({dir_ / ("disk/" + cp932::FromUtf8(test::kSampleTreeFolder)), dir_ / "a.fk"});
    const ProcessResult fromArchive =
        Run({dir_ / ("backup.tgz/" + test::kSampleTreeFolder), dir_ / "b.fk"});
    EXPECT_EQ(fromArchive.status, 0) << fromArchive.err;
    EXPECT_EQ(fromArchive.out, fromDisk.out);
    EXPECT_TRUE(test::ReadFile(dir_ / "b.fk") == test::ReadFile(dir_ / "a.fk"));
    // The warning names the folder inside the archive.
    const std::string warning = "警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: ";
    EXPECT_EQ(fromArchive.err.rfind(warning + dir_ / "backup.tgz/PIKO/", 0), 0u) << fromArchive.err;
    EXPECT_NE(fromArchive.err.find("한국\n"), std::string::npos) << fromArchive.err;
}

TEST_F(ArchiveCommandLine, SeveralTreesAreListedOneALine) {
    test::WriteFile(dir_ / "src/A/T/a/Item.dat", "a\thttp://a/\r\n");
    test::WriteFile(dir_ / "src/B/T/b/Item.dat", "b\thttp://b/\r\n");
    test::RunTool(dir_ / "src", {"bsdtar", "-cf", "../two.tar", "A", "B"});
    const std::string tar = dir_ / "two.tar";
    const ProcessResult r = Run({tar, dir_ / "out.fk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "エラー: アーカイブの中にPIKOのデータが複数あります。次のどれかをエクスポート元に"
              "指定してください: " +
                  tar + "\n" + tar + "/A/T\n" + tar + "/B/T\n");
    // A line copied back is a source that exports.
    EXPECT_EQ(Run({tar + "/B/T", dir_ / "out.fk"}).status, 0);
}

TEST_F(ArchiveCommandLine, StatusesOfWhatIsNotThere) {
    test::WriteFile(dir_ / "src/T/a/Item.dat", "a\thttp://a/\r\n");
    test::RunTool(dir_ / "src", {"bsdtar", "-cf", "../t.tar", "T"});
    const std::string tar = dir_ / "t.tar";
    // Inside the archive: as a source not found.
    ProcessResult r = Run({tar + "/T/missing", dir_ / "out.fk"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "エラー: アーカイブの中に指定されたファイルまたはフォルダが見つかりません: " +
                         tar + "/T/missing\n");
    // Behind a file that is no archive, nothing is looked for.
    test::WriteFile(dir_ / "tree.pkr", "a\r\n");
    r = Run({dir_ / "tree.pkr/T", dir_ / "out.fk"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "エラー: 指定されたファイルまたはフォルダが見つかりません。\n");
}

}  // namespace
}  // namespace piko
