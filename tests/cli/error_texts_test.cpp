// What a failed export tells the user: the operation, the path and the reason, in Japanese; and
// the same in the system's terms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "export_error.h"
#include "export_report.h"
#include "file_system.h"

namespace piko {
namespace {

using Op = ExportError::Operation;

// Every operation, in the order of their values: the first value past the last has no row and
// is told as a failure of the export.
std::vector<Op> EveryOperation() {
    std::vector<Op> operations;
    for (int value = 0;; ++value) {
        const auto operation = static_cast<Op>(value);
        if (TechnicalText(ExportError(operation, "/p", 0)).starts_with("the export failed")) break;
        operations.push_back(operation);
    }
    return operations;
}

bool HasLatinLetter(const std::string& text) {
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

// The reasons a user meets are told in Japanese, not in the system's English.
TEST(ExportErrorText, CommonReasonsAreJapanese) {
    for (const int err : {ENOENT, EACCES,       EPERM, EISDIR, ENOTDIR, ENOSPC,    EDQUOT,
                          EROFS,  ENAMETOOLONG, EIO,   EMFILE, ENFILE,  ENOMEM,    ELOOP,
                          EFBIG,  ENXIO,        EBUSY, EXDEV,  ESTALE,  ETIMEDOUT, EINVAL}) {
        const std::string text = DescribeExportError(ExportError(Op::ReadSource, "/d/a", err));
        EXPECT_FALSE(HasLatinLetter(text.substr(text.find('(')))) << err << ": " << text;
    }
}

// "Not a regular file" has no error number of its own, so no error number is taken for it: a
// refusal (EPERM) is a refusal.
TEST(ExportErrorText, NotARegularFileIsApartFromEveryErrorNumber) {
    const ExportError fifo(Op::ReadSource, "/x/Item.dat", fs::Error::NotRegularFile());
    EXPECT_EQ(fifo.errorNumber(), 0);
    EXPECT_EQ(fifo.reason(), "not a regular file");
    EXPECT_EQ(
        DescribeExportError(fifo),
        "エクスポート元のファイルを読み込めません: /x/Item.dat (通常のファイルではありません)");

    const ExportError refused(Op::ReadSource, "/x/tree.pkr", EPERM);
    EXPECT_FALSE(refused.cause().notRegularFile());
    EXPECT_EQ(DescribeExportError(refused),
              "エクスポート元のファイルを読み込めません: /x/tree.pkr (アクセスが拒否されました)");
    for (int err = -1; err < 200; ++err) {
        EXPECT_FALSE(fs::Error::System(err) == fs::Error::NotRegularFile()) << err;
    }
}

TEST(ExportErrorText, EachOperationSaysWhatFailedAndNamesThePath) {
    struct Case {
        Op operation;
        const char* text;
    };
    for (const Case& c : {
             Case{Op::CreateDocument,
                  "エクスポート先のファイルを作成できません: /d/a "
                  "(同時に開けるファイルの数の上限に達しました)"},
             Case{Op::AppendDocument,
                  "エクスポート先のファイルに書き込めません: /d/a "
                  "(同時に開けるファイルの数の上限に達しました)"},
             Case{Op::ReplaceDocument,
                  "エクスポート先のファイルを置き換えられません: /d/a "
                  "(同時に開けるファイルの数の上限に達しました)"},
             Case{Op::ReadSource,
                  "エクスポート元のファイルを読み込めません: /d/a "
                  "(同時に開けるファイルの数の上限に達しました)"},
             Case{Op::ReadSourceFolder,
                  "エクスポート元のフォルダを読み込めません: /d/a "
                  "(同時に開けるファイルの数の上限に達しました)"},
             // No system reason here: what happened is said instead.
             Case{Op::SourceIsDestination,
                  "エクスポート先がエクスポート元のファイルと同じです: /d/a "
                  "(元のデータを守るため、何も書き込まずに中止しました)"},
             Case{Op::SourceReplaced,
                  "エクスポート中にエクスポート元のフォルダが置き換えられました: "
                  "/d/a (置き換えられたフォルダは読み込まずに中止しました)"},
             Case{Op::LineTooLong,
                  "エクスポート元のファイルに長すぎる行があります: /d/a "
                  "(1 行 256 MiB までのファイルを読み込めます)"},
         }) {
        const int err = c.operation >= Op::SourceIsDestination ? 0 : EMFILE;
        EXPECT_EQ(DescribeExportError(ExportError(c.operation, "/d/a", err)), c.text);
    }
    // A rare reason is the system's own text, marked as such.
    const std::string rare = DescribeExportError(ExportError(Op::ReadSource, "/d/a", EPROTO));
    EXPECT_NE(rare.find("(エラー番号 " + std::to_string(EPROTO) +
                        "、システムの説明: " + std::strerror(EPROTO) + ")"),
              std::string::npos)
        << rare;
}

// Every operation has its own row in the table, in both texts.
TEST(ExportErrorText, EveryOperationHasItsOwnTexts) {
    std::set<std::string> user;
    std::set<std::string> technical;
    const std::vector<Op> operations = EveryOperation();
    ASSERT_GT(operations.size(), static_cast<std::size_t>(Op::ArchiveTemporaryFile));
    for (const Op operation : operations) {
        const ExportError error(operation, "/p", EIO);
        user.insert(DescribeExportError(error));
        technical.insert(TechnicalText(error));
        EXPECT_FALSE(HasLatinLetter(DescribeExportError(error).substr(0, 6)));
    }
    EXPECT_EQ(user.size(), operations.size());
    EXPECT_EQ(technical.size(), operations.size());
    EXPECT_EQ(TechnicalText(ExportError(Op::ReadSource, "/d/a", ENOENT)),
              "cannot read the source file: /d/a: No such file or directory");
}

// The words of the library in an archive's error are marked as the system's, without their line
// end; the entry is named inside the archive.
TEST(ExportErrorText, ArchiveErrorsNameTheEntryAndMarkTheLibrarysWords) {
    struct Case {
        ExportError error;
        const char* text;
    };
    const std::string protocol = std::strerror(EPROTO);
    for (const Case& c : {
             Case{ExportError::InArchive(Op::ArchiveDamaged, "/d/a.zip", "T/x/Item.dat",
                                         "Truncated ZIP file data\n"),
                  "アーカイブを読み込めません(壊れているか、途中で切れているか、対応していない"
                  "圧縮方式です): /d/a.zip/T/x/Item.dat (システムの説明: Truncated ZIP file data)"},
             Case{ExportError::InArchive(Op::ArchiveDamaged, "/d/a.tgz", "", "\x1B[2J\r\n"),
                  "アーカイブを読み込めません(壊れているか、途中で切れているか、対応していない"
                  "圧縮方式です): /d/a.tgz (システムの説明: \\x1B[2J)"},
             Case{ExportError::InArchive(Op::ArchiveDamaged, "/d/a.7z", ""),
                  "アーカイブを読み込めません(壊れているか、途中で切れているか、対応していない"
                  "圧縮方式です): /d/a.7z"},
             Case{ExportError(Op::ArchiveTemporaryFile, "/tmp", EPROTO),
                  "アーカイブの項目を一時ファイルに書き込めません: /tmp (エラー番号 71、"
                  "システムの説明: "},
         }) {
        const std::string text = DescribeExportError(c.error);
        EXPECT_EQ(text.substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(text.size() == std::strlen(c.text),
                  c.error.operation() != Op::ArchiveTemporaryFile)
            << text;
    }
    EXPECT_EQ(TechnicalText(ExportError::InArchive(Op::ArchiveDamaged, "/d/a.zip", "T/Item.dat",
                                                   "Truncated ZIP file data")),
              "cannot read the archive (damaged, cut short or an unsupported method): "
              "/d/a.zip/T/Item.dat: Truncated ZIP file data");
}

// A path with control characters never reaches the user raw.
TEST(ExportErrorText, ControlCharactersOfAPathAreEscaped) {
    EXPECT_EQ(DescribeExportError(ExportError(Op::ReadSource, "/d/\x1B[31m\n", ENOENT)),
              "エクスポート元のファイルを読み込めません: /d/\\x1B[31m\\x0A "
              "(ファイルまたはフォルダが見つかりません)");
}

// What could not be read is named in the report: a sentence, and one line each.
TEST(ExportReportText, UnreadableEntriesAreNamedOneALine) {
    ExportSummary summary;
    summary.folders = 1;
    summary.unreadable = {{"/s/B", true, fs::Error::System(EACCES)},
                          {"/s/A\tx.pli", false, fs::Error::NotRegularFile()}};
    const ExportReport report = ReportOf(summary);
    EXPECT_EQ(report.text, "エクスポートしました｡");
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.unreadableNote,
              "2 個のファイルまたはフォルダは、読み込めないためエクスポートしませんでした。");
    EXPECT_EQ(report.unreadable,
              (std::vector<std::string>{"フォルダ /s/B (アクセスが拒否されました)",
                                        "ファイル /s/A\\x09x.pli (通常のファイルではありません)"}));
    EXPECT_EQ(report.WarningLines(),
              (std::vector<std::string>{
                  "警告: 読み込めないため、エクスポートしませんでした: フォルダ /s/B "
                  "(アクセスが拒否されました)",
                  "警告: 読み込めないため、エクスポートしませんでした: ファイル /s/A\\x09x.pli "
                  "(通常のファイルではありません)"}));
    EXPECT_TRUE(ReportOf(ExportSummary{}).unreadableNote.empty());
}

}  // namespace
}  // namespace piko
