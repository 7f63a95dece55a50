// The new-format export: a tree information folder of folders holding Item.dat, on real folders,
// against expected documents written out in full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "folder_list.h"
#include "folder_order.h"
#include "golden.h"
#include "export.h"
#include "new_piko.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::Golden;
using test::ReadFile;
using test::RecordingMessageBox;
using test::TempDir;
using test::WriteFile;

// Twelve TAB-separated fields: title, address, six unused, the replacing address, two unused,
// the memo.
std::string Record(const std::string& title, const std::string& url, const std::string& url8 = "",
                   const std::string& memo = "") {
    return title + "\t" + url + "\tf2\tf3\tf4\tf5\tf6\tf7\t" + url8 + "\tf9\tf10\t" + memo;
}

// Runs the whole export through its entry point.
void ExportNewData(const std::string& treeFolder, const std::string& destination) {
    piko::Export(SourceKind::New, treeFolder, destination);
}

class NewExport : public ::testing::Test {
  protected:
    std::string tree() const { return dir_ / "T"; }
    std::string doc() const { return dir_ / "out.fk"; }
    std::string at(const std::string& relative) const { return dir_ / ("T/" + relative); }

    // An item folder with one page named after the folder's path.
    void ItemFolder(const std::string& relative) {
        WriteFile(at(relative + "/Item.dat"), CrLf({Record("t " + relative, "u")}));
    }

    std::string Export(const std::string& treeFolder) {
        ExportNewData(treeFolder, doc());
        EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{});
        return ReadFile(doc());
    }
    std::string Export() { return Export(tree()); }

    void TearDown() override {
        EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{})
            << "files left open";
    }

    TempDir dir_;
};

TEST_F(NewExport, WorkedExample) {
    for (const char* folder : {"blog", "Misc/Tools", "News", "News/Sports", "News2"}) {
        ItemFolder(folder);
    }
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, "blog")
                            .Item("t blog", "u")
                            .Folder(2, "Tools")
                            .Item("t Misc/Tools", "u")
                            .Folder(1, "News")
                            .Item("t News", "u")
                            .Folder(2, "Sports")
                            .Item("t News/Sports", "u")
                            .Folder(1, "News2")
                            .Item("t News2", "u")
                            .bytes());
}

TEST_F(NewExport, TreesWithoutItemFoldersGiveTheHeaderAlone) {
    test::MakeFolders(tree());
    EXPECT_EQ(Export(), test::kHeaderOnly);
    test::MakeFolders(at("a/b/c"));
    WriteFile(at("a/notes.txt"), "x");
    EXPECT_EQ(Export(), test::kHeaderOnly);
    // The tree information folder's own Item.dat is never read.
    WriteFile(at("Item.dat"), CrLf({Record("root", "r")}));
    EXPECT_EQ(Export(), test::kHeaderOnly);
    EXPECT_EQ(Export(dir_ / "missing"), test::kHeaderOnly);
    EXPECT_EQ(Export(at("a/notes.txt")), test::kHeaderOnly);
}

TEST_F(NewExport, DepthIsTheLevel) {
    ItemFolder("one");
    ItemFolder("x/two");
    ItemFolder("1/2/3/4/5/6/7/8/9/10/11/twelve");
    EXPECT_EQ(Export(), Golden()
                            .Folder(12, "twelve")
                            .Item("t 1/2/3/4/5/6/7/8/9/10/11/twelve", "u")
                            .Folder(1, "one")
                            .Item("t one", "u")
                            .Folder(2, "two")
                            .Item("t x/two", "u")
                            .bytes());
}

TEST_F(NewExport, OnlyAFileNamedExactlyItemDatCounts) {
    WriteFile(at("lower/item.dat"), CrLf({Record("no", "no")}));
    WriteFile(at("upper/ITEM.DAT"), CrLf({Record("no", "no")}));
    WriteFile(at("dotted/.Item.dat"), CrLf({Record("no", "no")}));
    // A folder named Item.dat is searched like any other and does not make P an item folder.
    WriteFile(at("P/Item.dat/Item.dat"), CrLf({Record("inner", "i")}));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    test::MakeFolders(at("F"));
    ASSERT_EQ(::mkfifo(at("F/Item.dat").c_str(), 0644), 0);
    // Hidden folders are searched.
    ItemFolder(".hidden");
    ItemFolder(".hidden/.deeper");
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, ".hidden")
                            .Item("t .hidden", "u")
                            .Folder(2, ".deeper")
                            .Item("t .hidden/.deeper", "u")
                            .Folder(2, "Item.dat")
                            .Item("inner", "i")
                            .bytes());
}

// --- Order of the folders ---

struct OrderCase {
    const char* name;
    std::vector<std::string> folders;  // created in this order, each an item folder
    std::vector<std::pair<std::int64_t, std::string>> blocks;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class NewFolderOrder : public NewExport, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(NewFolderOrder, EachFolderBeforeItsSubfoldersWhateverTheNames) {
    for (const std::string& folder : GetParam().folders) {
        WriteFile(at(folder + "/Item.dat"), "");
    }
    Golden expected;
    for (const auto& [level, name] : GetParam().blocks) expected.Folder(level, name);
    EXPECT_EQ(Export(), expected.bytes());

    // The same folders created in the opposite order give the same document.
    TempDir other;
    for (auto it = GetParam().folders.rbegin(); it != GetParam().folders.rend(); ++it) {
        WriteFile(other / ("T/" + *it + "/Item.dat"), "");
    }
    EXPECT_EQ(Export(other / "T"), expected.bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFolderOrder,
    ::testing::Values(
        OrderCase{"LettersWithoutCase", {"b", "A", "C"}, {{1, "A"}, {1, "b"}, {1, "C"}}},
        OrderCase{"SubfolderBeforeLongerSibling",
                  {"P2", "P/Q", "P", "PA", "Pa/x", "Pa"},
                  {{1, "P"}, {2, "Q"}, {1, "P2"}, {1, "PA"}, {1, "Pa"}, {2, "x"}}},
        OrderCase{"SpacesAndPunctuation",
                  {"P", "P/Q", "P 1", "P-1", "P.x", "P!", "P (2)/S", "P (2)", "P/Q R", "P/Q/R"},
                  {{1, "P"},
                   {2, "Q"},
                   {3, "R"},
                   {2, "Q R"},
                   {1, "P (2)"},
                   {2, "S"},
                   {1, "P 1"},
                   {1, "P!"},
                   {1, "P-1"},
                   {1, "P.x"}}},
        OrderCase{"TabInAName", {"P\tX", "P/Q", "P"}, {{1, "P"}, {2, "Q"}, {1, "P\tX"}}},
        OrderCase{"Japanese",
                  {"日本語", "日本/東京", "日本", "にほん"},
                  {{1, "\x82\xC9\x82\xD9\x82\xF1"},
                   {1, "\x93\xFA\x96\x7B"},
                   {2, "\x93\x8C\x8B\x9E"},
                   {1, "\x93\xFA\x96\x7B\x8C\xEA"}}},
        // Names equal but for case: the exact characters decide ("A" before "a"), and each
        // folder keeps its own subfolders right behind it.
        OrderCase{"CasePairs",
                  {"a/x", "A/y", "a", "A", "ab", "AB", "aB"},
                  {{1, "A"}, {2, "y"}, {1, "a"}, {2, "x"}, {1, "AB"}, {1, "aB"}, {1, "ab"}}},
        OrderCase{"CasePairsOfLetters",
                  {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "Zeta"},
                  {{1, "Zeta"}, {1, "?T?"}, {1, "?t?"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderPathOrder, ComparesFolderByFolder) {
    // Every pair in increasing order; each path must come before every later one.
    const std::vector<std::string> ordered = {"T/A",   "T/A/y", "T/A/y/z", "T/a",  "T/a/x",
                                              "T/a\t", "T/a b", "T/a-b",   "T/ab", "T/\xFF"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(CompareFolderPaths(ordered[i], ordered[i]), 0) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_LT(CompareFolderPaths(ordered[i], ordered[j]), 0)
                << ordered[i] << " before " << ordered[j];
            EXPECT_GT(CompareFolderPaths(ordered[j], ordered[i]), 0)
                << ordered[j] << " after " << ordered[i];
        }
    }
}

// The list's order does not depend on the order in which the scan meets the folders.
TEST(FolderPathOrder, TheListSortsWhateverTheOrderOfAdding) {
    const std::vector<std::string> ordered = {
        "T/A", "T/A/y", "T/a",  "T/a/x",      "T/AB",       "T/aB",      "T/ab",
        "T/b", "T/B2",  "T/b2", "T/\xC3\x89", "T/\xC3\xA9", "T/\x95\x5C"};
    std::mt19937 random(7);
    std::vector<std::string> shuffled = ordered;
    for (int round = 0; round < 50; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        FolderList list;
        for (const std::string& path : shuffled) list.Add(FolderEntry{path, 1});
        std::vector<std::string> sorted;
        for (const FolderEntry& entry : list.Sorted()) sorted.push_back(entry.FolderPath);
        ASSERT_EQ(sorted, ordered) << "round " << round;
    }
}

// --- Names in the document ---

TEST_F(NewExport, FolderNamesReachTheDocumentInCp932) {
    ItemFolder("表ソ");
    ItemFolder("\x83\x5C\x95\x5C");  // CP932 bytes from a Windows archive, not UTF-8
    ItemFolder("smile \xF0\x9F\x98\x80");
    ItemFolder("ｱｲｳ");
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, "smile ?")
                            .Item("t smile \xF0\x9F\x98\x80", "u")
                            .Folder(1, "\x83\x5C\x95\x5C")
                            .Item("t \x83\x5C\x95\x5C", "u")
                            .Folder(1, "\x95\x5C\x83\x5C")
                            .Item("t 表ソ", "u")
                            .Folder(1, "\xB1\xB2\xB3")
                            .Item("t ｱｲｳ", "u")
                            .bytes());
    EXPECT_EQ(cp932::FromUtf8("表ソ"), "\x95\x5C\x83\x5C");
}

TEST_F(NewExport, TrailingSlashGivesTheSameNames) {
    ItemFolder("P");
    ItemFolder("P/Q");
    const std::string plain = Export();
    EXPECT_EQ(Export(tree() + "/"), plain);
    EXPECT_EQ(Export(tree() + "//"), plain);
    EXPECT_EQ(plain,
              Golden().Folder(1, "P").Item("t P", "u").Folder(2, "Q").Item("t P/Q", "u").bytes());
}

// --- Item files ---

TEST_F(NewExport, ItemLines) {
    WriteFile(at("F/Item.dat"),
              CrLf({Record("plain", "http://a"), Record("replaced", "http://old", "http://new"),
                    Record(" blanks ", " u ", "", " m \"q\" "),
                    Record("more fields", "u", "", "memo") + "\tf12\tf13",
                    "",                         // no block
                    "title only",               // fewer than 12 fields: the rest are empty
                    "two\tfields",              //
                    "nine\tu\t\t\t\t\t\t\tu8",  // field 8 is the last one
                    std::string(11, '\t'),      // twelve empty fields: a block of empty lines
                    Record("\x87\x90\x81\xE0", "\xFC\xFC\x81", "", "\x83\x5C\xB1"),
                    Record("lone\nLF", "u\n")}));
    WriteFile(at("G/Item.dat"), "");
    WriteFile(at("H/Item.dat"), Record("no line end", "u"));
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, "F")
                            .Item("plain", "http://a")
                            .Item("replaced", "http://new")
                            .Item(" blanks ", " u ", " m \"q\" ")
                            .Item("more fields", "u", "memo")
                            .Item("title only", "")
                            .Item("two", "fields")
                            .Item("nine", "u8")
                            .Item("", "")
                            .Item("\x87\x90\x81\xE0", "\xFC\xFC\x81", "\x83\x5C\xB1")
                            .Item("lone\nLF", "u\n")
                            .Folder(1, "G")
                            .Folder(1, "H")
                            .Item("no line end", "u")
                            .bytes());
}

// --- Links ---

TEST_F(NewExport, LinksToFoldersAreFollowedButCyclesStop) {
    ItemFolder("a");
    ASSERT_EQ(::symlink("..", at("a/up").c_str()), 0);            // back to T
    ASSERT_EQ(::symlink(".", at("a/self").c_str()), 0);           // a itself
    ASSERT_EQ(::symlink(tree().c_str(), at("root").c_str()), 0);  // T itself
    WriteFile(dir_ / "elsewhere/ext/Item.dat", CrLf({Record("outside", "o")}));
    ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), at("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_EQ(
        Export(),
        Golden().Folder(1, "a").Item("t a", "u").Folder(2, "ext").Item("outside", "o").bytes());
}

TEST_F(NewExport, LinkedItemFileCounts) {
    WriteFile(dir_ / "pages.dat", CrLf({Record("linked", "l")}));
    test::MakeFolders(at("L"));
    ASSERT_EQ(::symlink((dir_ / "pages.dat").c_str(), at("L/Item.dat").c_str()), 0);
    EXPECT_EQ(Export(), Golden().Folder(1, "L").Item("linked", "l").bytes());
}

// --- Exports in a row, and many folders ---

TEST_F(NewExport, ExportsInARowAreIndependent) {
    ItemFolder("first");
    WriteFile(dir_ / "U/second/Item.dat", CrLf({Record("s", "2")}));
    const std::string one = Export();
    EXPECT_EQ(Export(dir_ / "U"), Golden().Folder(1, "second").Item("s", "2").bytes());
    EXPECT_EQ(Export(), one);
    EXPECT_EQ(one, Golden().Folder(1, "first").Item("t first", "u").bytes());
}

TEST_F(NewExport, MoreFoldersThanA16BitList) {
    Golden expected;
    std::vector<std::string> names;
    for (int i = 0; i < 33000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        names.emplace_back(name);
    }
    test::MakeFolders(tree());
    for (const std::string& name : names) {
        ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0);
        const int fd = ::open(at(name + "/Item.dat").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        expected.Folder(1, name);
    }
    EXPECT_EQ(Export(), expected.bytes());
}

// --- Failures ---

struct SameFileCase {
    const char* name;
    void (*make)(const std::string& itemFile, const std::string& destination);
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class NewSameFile : public NewExport, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(NewSameFile, RefusedBeforeAnythingIsWritten) {
    ItemFolder("a");
    ItemFolder("b");
    const std::string destination = dir_ / "dest.fk";
    GetParam().make(at("b/Item.dat"), destination);
    const std::string before = ReadFile(at("b/Item.dat"));
    RecordingMessageBox boxes;
    try {
        ExportNewData(tree(), destination);
        ADD_FAILURE() << "the export ran";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::SourceIsDestination);
    }
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(ReadFile(at("b/Item.dat")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, NewSameFile,
    ::testing::Values(SameFileCase{"ItemFile",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::rename(item.c_str(), d.c_str()), 0);
                                       ASSERT_EQ(::link(d.c_str(), item.c_str()), 0);
                                   }},
                      SameFileCase{"SymlinkToItemFile",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::symlink(item.c_str(), d.c_str()), 0);
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewExport, DestinationThatIsAnItemFileByItsOwnPath) {
    ItemFolder("a");
    const std::string before = ReadFile(at("a/Item.dat"));
    RecordingMessageBox boxes;
    EXPECT_THROW(ExportNewData(tree(), at("a/Item.dat")), ExportError);
    EXPECT_EQ(ReadFile(at("a/Item.dat")), before);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(NewExport, DocumentThatCannotBeWrittenIsAnError) {
    ItemFolder("a");
    RecordingMessageBox boxes;
    for (const std::string& target : {dir_ / "missing/out.fk", at("a"), std::string("/dev/full")}) {
        EXPECT_THROW(ExportNewData(tree(), target), ExportError) << target;
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// As an unprivileged user: a folder that cannot be listed adds nothing; an item file that
// cannot be read stops the export with an error, keeping what was written before it.
TEST_F(NewExport, UnreadableFoldersAndItemFiles) {
    test::MakeReachableByAll(dir_.path());
    ::chmod(dir_.path().c_str(), 0777);
    ItemFolder("a");
    ItemFolder("closed/inner");
    ItemFolder("z");
    ::chmod(at("closed").c_str(), 0000);
    for (const char* folder : {"", "a", "z"}) ::chmod(at(folder).c_str(), 0755);
    const int listed = test::RunUnprivileged([&] {
        RecordingMessageBox boxes;
        ExportNewData(tree(), doc());
        return boxes.boxes.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(ReadFile(doc()),
              Golden().Folder(1, "a").Item("t a", "u").Folder(1, "z").Item("t z", "u").bytes());

    ::chmod(at("z/Item.dat").c_str(), 0000);
    const std::string item = at("z/Item.dat");
    const int read = test::RunUnprivileged([&] {
        RecordingMessageBox boxes;
        try {
            ExportNewData(tree(), doc());
        } catch (const ExportError& error) {
            return boxes.boxes.empty() && error.operation() == ExportError::Operation::ReadSource &&
                           error.path() == item && error.errorNumber() == EACCES
                       ? 0
                       : 2;
        }
        return 1;
    });
    EXPECT_EQ(read, 0) << "1: no error, 2: the wrong error";
    EXPECT_EQ(ReadFile(doc()), Golden().Folder(1, "a").Item("t a", "u").Folder(1, "z").bytes());
}

}  // namespace
}  // namespace piko
