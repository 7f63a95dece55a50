// What a failed export tells the user: the operation, the path and the reason, in Japanese.
#include "export_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "file_system.h"

namespace piko {
namespace {

using Op = ExportError::Operation;

bool HasLatinLetter(const std::string& text) {
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

// The reasons a user meets are told in Japanese, not in the system's English.
TEST(ExportErrorText, CommonReasonsAreJapanese) {
    for (const int err : {ENOENT,       EACCES,
                          EPERM,        EISDIR,
                          ENOTDIR,      ENOSPC,
                          EDQUOT,       EROFS,
                          ENAMETOOLONG, EIO,
                          EMFILE,       ENFILE,
                          ENOMEM,       ELOOP,
                          EFBIG,        ENXIO,
                          EBUSY,        EXDEV,
                          ESTALE,       ETIMEDOUT,
                          EINVAL,       fs::kNotRegularFile}) {
        const std::string text = DescribeExportError(ExportError(Op::ReadSource, "/d/a", err));
        EXPECT_FALSE(HasLatinLetter(text.substr(text.find('(')))) << err << ": " << text;
    }
}

TEST(ExportErrorText, EachOperationSaysWhatFailedAndNamesThePath) {
    struct Case {
        Op operation;
        const char* begins;
    };
    for (const Case& c :
         {Case{Op::CreateDocument, "エクスポート先のファイルを作成できません: "},
          Case{Op::AppendDocument, "エクスポート先のファイルに書き込めません: "},
          Case{Op::ReplaceDocument, "エクスポート先のファイルを置き換えられません: "},
          Case{Op::ReadSource, "エクスポート元のファイルを読み込めません: "},
          Case{Op::ReadSourceFolder, "エクスポート元のフォルダを読み込めません: "}}) {
        const std::string text = DescribeExportError(ExportError(c.operation, "/d/a", EMFILE));
        EXPECT_EQ(text,
                  std::string(c.begins) + "/d/a (同時に開けるファイルの数の上限に達しました)");
    }
    // A rare reason is the system's own text, marked as such.
    const std::string rare = DescribeExportError(ExportError(Op::ReadSource, "/d/a", EPROTO));
    EXPECT_NE(rare.find("(システムのエラー " + std::to_string(EPROTO) + ": "), std::string::npos)
        << rare;
}

}  // namespace
}  // namespace piko
