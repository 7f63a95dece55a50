// The layouts people pack, exported from archives made by real archivers and compared with the
// export of the same tree on disk, or with the error they must give: the one choice of the tree,
// hidden names, entries that are no files, and what the source resolves to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "source_resolution.h"
#include "test_support.h"

namespace piko {
namespace {

using Operation = ExportError::Operation;
using test::CrLf;
using test::TempDir;

std::string Item(const std::string& title) { return title + "\thttp://" + title + "/\r\n"; }

struct PackedLayout {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;  // below the packed folder
    const char* tree;  // the tree on disk whose document the archive must give
    std::optional<SourceKind> kind;
    // Whether the folder packed, named on disk, resolves to the same tree: not where it holds
    // an Item.dat folder directly, which makes it a tree as named.
    bool resolvesOnDisk = true;
};

const PackedLayout kPacked[] = {
    // A tree information folder with its own Item.dat, two folders deep.
    {"TreeTwoDeep",
     {{"PIKO/ツリー情報/Item.dat", Item("root")},
      {"PIKO/ツリー情報/a/Item.dat", Item("a")},
      {"PIKO/ツリー情報/a/b/Item.dat", Item("ab")}},
     "PIKO/ツリー情報",
     SourceKind::New},
    {"TreeTwoDeepUntold",
     {{"new/PIKO/Item.dat", Item("root")},
      {"new/PIKO/x/Item.dat", Item("x")},
      {"new/PIKO/x/y/Item.dat", Item("xy")}},
     "new/PIKO",
     std::nullopt},
    // First-level folders without an Item.dat: one tree, not its halves.
    {"FirstLevelWithoutItems",
     {{"T/Item.dat", Item("root")}, {"T/a/x/Item.dat", Item("ax")}, {"T/b/y/Item.dat", Item("by")}},
     "T",
     SourceKind::New,
     false},
    // A Mac's ZIP: the AppleDouble copies are hidden, and one tree file is left.
    {"MacFolderBeside",
     {{"__MACOSX/PIKO/._b.pkr", "junk"},
      {"PIKO/b.pkr", CrLf({"A"})},
      {"PIKO/A.pli", CrLf({"<NAME>:n", "<URL>:http://n/", "<COMM>:"})}},
     "PIKO/b.pkr",
     std::nullopt},
};

class PackedTree : public testing::TestWithParam<PackedLayout> {
  protected:
    void SetUp() override {
        for (const char* tool : {"bsdtar", "zip"}) {
            if (test::FindTool(tool).empty()) GTEST_SKIP() << tool << " missing";
        }
    }
    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

TEST_P(PackedTree, GivesTheDocumentOfTheTreeOnDisk) {
    const PackedLayout& layout = GetParam();
    for (const auto& [path, bytes] : layout.files)
        test::WriteFile(dir_ / ("src/" + std::string(path)), bytes);
    const std::string tree = dir_ / ("src/" + std::string(layout.tree));
    const SourceKind treeKind =
        std::string(layout.tree).ends_with(".pkr") ? SourceKind::Old : SourceKind::New;
    Export(treeKind, tree, dir_ / "disk.fk");
    const std::string expected = test::ReadFile(dir_ / "disk.fk");
    ASSERT_NE(expected.find("[Item]"), std::string::npos);
    const std::string top =
        std::string(layout.files[0].first).substr(0, std::string(layout.files[0].first).find('/'));
    std::vector<std::string> tops;
    for (const auto& [path, bytes] : layout.files) {
        const std::string first = std::string(path).substr(0, std::string(path).find('/'));
        if (std::find(tops.begin(), tops.end(), first) == tops.end()) tops.push_back(first);
    }
    std::vector<std::string> tar{"bsdtar", "-cf", "../a.tar"};
    std::vector<std::string> zip{"zip", "-qr", "../a.zip"};
    tar.insert(tar.end(), tops.begin(), tops.end());
    zip.insert(zip.end(), tops.begin(), tops.end());
    test::RunTool(dir_ / "src", tar);
    test::RunTool(dir_ / "src", zip);
    for (const char* archive : {"a.tar", "a.zip"}) {
        SCOPED_TRACE(archive);
        Export(layout.kind, dir_ / archive, dir_ / "archive.fk");
        EXPECT_EQ(test::ReadFile(dir_ / "archive.fk"), expected);
    }
    // The folder holding it on disk resolves to the same tree.
    const SourceResolution resolved = ResolveSource(dir_ / "src", layout.kind);
    if (layout.resolvesOnDisk) {
        ASSERT_EQ(resolved.problem, SourceResolution::Problem::None) << layout.name;
        Export(*resolved.source, dir_ / "resolved.fk");
        EXPECT_EQ(test::ReadFile(dir_ / "resolved.fk"), expected) << resolved.source->path;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PackedTree, testing::ValuesIn(kPacked),
                         [](const auto& info) { return std::string(info.param.name); });

class ArchiveEntries : public testing::Test {
  protected:
    void SetUp() override {
        if (test::FindTool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
        test::WriteFile(dir_ / "item", Item("t"));
    }
    std::string TarOf(const std::string& mtree, const std::string& name = "h.tar") {
        test::WriteFile(dir_ / "entries.mtree", "#mtree\n" + mtree);
        test::RunTool(dir_.path(), {"bsdtar", "-cf", name, "@entries.mtree"});
        return dir_ / name;
    }
    std::optional<ExportError> ErrorOf(const std::string& source) {
        return test::ExportErrorOf(source, dir_ / "refused.fk");
    }
    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

// A FIFO or a device in an archive where an item file or an item list is named is warned of as
// on disk: noted as no regular file, the rest exported.
TEST_F(ArchiveEntries, FifosAndDevicesAreWarnedOfAsOnDisk) {
    TarOf(
        "T/Item.dat type=file contents=item\nT/a/Item.dat type=fifo\n"
        "T/b/Item.dat type=char device=native,1,3\nT/c/Item.dat type=file contents=item\n");
    const ExportSummary fromTar = Export(std::nullopt, dir_ / "h.tar", dir_ / "tar.fk");
    for (const char* folder : {"a", "b"}) {
        test::MakeFolders(dir_ / ("disk/T/" + std::string(folder)));
        ASSERT_EQ(::mkfifo((dir_ / ("disk/T/" + std::string(folder) + "/Item.dat")).c_str(), 0600),
                  0);
    }
    test::WriteFile(dir_ / "disk/T/Item.dat", Item("t"));
    test::WriteFile(dir_ / "disk/T/c/Item.dat", Item("t"));
    const ExportSummary fromDisk = Export(SourceKind::New, dir_ / "disk/T", dir_ / "disk.fk");
    EXPECT_EQ(test::ReadFile(dir_ / "tar.fk"), test::ReadFile(dir_ / "disk.fk"));
    ASSERT_EQ(fromTar.unreadable.size(), 2u);
    ASSERT_EQ(fromDisk.unreadable.size(), 2u);
    EXPECT_EQ(fromTar.unreadable[0].path, dir_ / "h.tar/T/a/Item.dat");
    for (const auto& entry : fromTar.unreadable) EXPECT_TRUE(entry.cause.notRegularFile());

    test::WriteFile(dir_ / "x.pkr", CrLf({"A"}));
    TarOf("D/x.pkr type=file contents=x.pkr\nD/A.pli type=fifo\n", "old.tar");
    const ExportSummary old = Export(std::nullopt, dir_ / "old.tar", dir_ / "old.fk");
    ASSERT_EQ(old.unreadable.size(), 1u);
    EXPECT_EQ(old.unreadable[0].path, dir_ / "old.tar/D/A.pli");
}

TEST_F(ArchiveEntries, HiddenAndNestedInsidePathsAreRefused) {
    TarOf(
        "PIKO/.hid type=file contents=item\nPIKO/inner.zip type=file contents=item\n"
        "PIKO/T/Item.dat type=file contents=item\nPIKO/T/a/Item.dat type=file contents=item\n");
    // A hidden entry is not found, as a hidden source on disk is not.
    auto error = ErrorOf(dir_ / "h.tar/PIKO/.hid");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::NotFoundInArchive);
    // An archive inside the archive is never read as a tree file.
    error = ErrorOf(dir_ / "h.tar/PIKO/inner.zip");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::NestedArchive);
    EXPECT_EQ(error->entry(), "PIKO/inner.zip");
}

// The window's format against an archive of the other format's data: the error says which
// format the data is in, never only that there is none.
TEST_F(ArchiveEntries, TheOtherFormatsDataIsNamed) {
    test::WriteFile(dir_ / "x.pkr", CrLf({"A"}));
    TarOf("D/x.pkr type=file contents=x.pkr\nD/A.pli type=file contents=item\n", "old.tar");
    TarOf("T/Item.dat type=file contents=item\nT/a/Item.dat type=file contents=item\n", "new.tar");
    TarOf("N/readme.txt type=file contents=item\n", "none.tar");
    struct Case {
        std::string source;
        SourceKind kind;
        Operation operation;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {dir_ / "old.tar", SourceKind::New, Operation::OldFormatInArchive, ""},
        {dir_ / "old.tar/D", SourceKind::New, Operation::OldFormatInArchive, "D"},
        {dir_ / "old.tar/D/x.pkr", SourceKind::New, Operation::OldFormatInArchive, "D/x.pkr"},
        {dir_ / "new.tar", SourceKind::Old, Operation::NewFormatInArchive, ""},
        {dir_ / "none.tar", SourceKind::New, Operation::NoPikoData, ""},
        {dir_ / "none.tar", SourceKind::Old, Operation::NoPikoData, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            Export(c.kind, c.source, dir_ / "refused.fk");
            ADD_FAILURE() << "no error";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), c.operation) << error.what();
            EXPECT_EQ(error.entry(), c.entry);
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "refused.fk"));
    }
}

// What a source resolves to, and what the user is told instead.
TEST(SourceResolution, SaysWhatTheUserMustBeTold) {
    TempDir dir;
    test::WriteFile(dir / "old/sub/\x83\x75.pkr", CrLf({"A"}));  // ブ, a Windows name
    test::WriteFile(dir / "two/a/Item.dat", Item("a"));
    test::WriteFile(dir / "two/b/c/Item.dat", Item("c"));
    test::WriteFile(dir / "two/x.pkr", CrLf({"A"}));
    test::WriteFile(dir / "two/y.pkr", CrLf({"A"}));
    test::WriteFile(dir / "file.txt", "x");
    using P = SourceResolution::Problem;

    // A folder with no Item.dat folders holding one CP932-named tree file: that file.
    SourceResolution r = ResolveSource(dir / "old", std::nullopt);
    ASSERT_EQ(r.problem, P::None);
    EXPECT_EQ(r.source->path, dir / "old/sub/\x83\x75.pkr");
    EXPECT_EQ(r.source->kind, SourceKind::Old);
    // The window's new format on that folder: the data is in the old format.
    r = ResolveSource(dir / "old", SourceKind::New);
    EXPECT_EQ(r.problem, P::OtherFormat);
    EXPECT_EQ(r.dataKind, SourceKind::Old);
    // Several tree files: the candidates, as bytes and for display.
    r = ResolveSource(dir / "two", SourceKind::Old);
    ASSERT_EQ(r.problem, P::SeveralTrees);
    ASSERT_EQ(r.candidates.size(), 2u);
    EXPECT_EQ(r.candidates[0].source, dir / "two/x.pkr");
    // A file for the new format is no tree; nothing there, or hidden, is not found.
    EXPECT_EQ(ResolveSource(dir / "file.txt", SourceKind::New).problem, P::NotATree);
    EXPECT_EQ(ResolveSource(dir / "missing", std::nullopt).problem, P::NotFound);
    test::WriteFile(dir / ".hidden/Item.dat", Item("h"));
    EXPECT_EQ(ResolveSource(dir / ".hidden", std::nullopt).problem, P::NotFound);
    const SourceResolution display = ResolveSource(dir / "old", std::nullopt);
    EXPECT_EQ(display.source->display, dir / "old/sub/ブ.pkr");
}

}  // namespace
}  // namespace piko
