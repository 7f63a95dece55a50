// The new-format export through its entry point: a tree information folder of folders holding
// Item.dat, on real folders, against expected documents written out in full; the scan's handling
// of links, cycles and names; progress, cancel and the summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(_WIN32)
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "folder_order.h"
#include "folder_tree.h"
#include "golden.h"
#include "snapshot.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::Golden;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Twelve TAB-separated fields: title, address, six unused, the replacing address, two unused,
// the memo.
std::string Record(const std::string& title, const std::string& url, const std::string& url8 = "",
                   const std::string& memo = "") {
    return title + "\t" + url + "\tf2\tf3\tf4\tf5\tf6\tf7\t" + url8 + "\tf9\tf10\t" + memo;
}

// The names in a folder, sorted: an export must leave no temporary file behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Records what an export tells its observer; asks it to stop once `stopWhen` says so, and may
// act at each progress report.
class Recorder : public ExportObserver {
  public:
    void Progress(std::uint64_t done, std::uint64_t total) override {
        reports.emplace_back(done, total);
        if (onProgress) onProgress(done, total);
    }
    bool StopRequested() override {
        ++stopChecks;
        return stopWhen && stopWhen(*this);
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::size_t stopChecks = 0;
    std::function<bool(const Recorder&)> stopWhen;
    std::function<void(std::uint64_t, std::uint64_t)> onProgress;
};

class NewExport : public ::testing::Test {
  protected:
    std::string tree() const { return dir_ / "T"; }
    std::string doc() const { return dir_ / "out.fk"; }
    std::string at(const std::string& relative) const { return dir_ / ("T/" + relative); }

    // An item folder with one page named after the folder's path.
    void ItemFolder(const std::string& relative) {
        WriteFile(at(relative + "/Item.dat"), CrLf({Record("t " + relative, "u")}));
    }

    ExportSummary Run(const std::string& treeFolder, const std::string& destination,
                      Recorder* recorder = nullptr) {
        const ExportSummary summary =
            piko::Export(SourceKind::New, treeFolder, destination, recorder);
        EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{});
        return summary;
    }

    std::string Export(const std::string& treeFolder) {
        const ExportSummary summary = Run(treeFolder, doc());
        EXPECT_EQ(summary.outcome, ExportOutcome::Completed);
        return ReadFile(doc());
    }
    std::string Export() { return Export(tree()); }

    // The export fails; returns its error's operation, path and number.
    ExportError Failure(const std::string& treeFolder, const std::string& destination,
                        Recorder* recorder = nullptr) {
        try {
            Run(treeFolder, destination, recorder);
        } catch (const ExportError& error) {
            EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{});
            return error;
        }
        ADD_FAILURE() << "the export ran";
        return ExportError(ExportError::Operation::CreateDocument, "", 0);
    }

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
#if !defined(_WIN32)  // Windows has no FIFOs
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    test::MakeFolders(at("F"));
    ASSERT_EQ(::mkfifo(at("F/Item.dat").c_str(), 0644), 0);
#endif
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
#if defined(_WIN32)
    // Names that differ in case alone are one name on Windows, which holds no TAB in one either.
    const std::string name = GetParam().name;
    if (name == "CasePairs" || name == "CasePairsOfLetters" ||
        name == "SubfolderBeforeLongerSibling" || name == "TabInAName") {
        GTEST_SKIP() << "no such names on Windows";
    }
#endif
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

// The subfolders of one folder come in one order whatever order the listing gave them in.
TEST(FolderTreeOrder, SiblingsSortWhateverTheOrderOfAdding) {
    const std::vector<std::string> names = {"A",  "a",  "AB",           "aB",       "ab",
                                            "b",  "B2", "b2",           "\xC3\x89", "\xC3\xA9",
                                            "b3", "c",  "\x95\x5C\x83", "\x95\x5C"};
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return CompareFolderNames(a, b) < 0;
    });
    std::mt19937 random(7);
    std::vector<std::string> shuffled = names;
    for (int round = 0; round < 50; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        FolderTree tree("T");
        const FolderTree::Index first = tree.AddFolder(FolderTree::kRoot, "parent");
        FolderTree::Index begin = FolderTree::kNone;
        for (const std::string& name : shuffled) {
            const FolderTree::Index added = tree.AddFolder(first, name);
            if (begin == FolderTree::kNone) begin = added;
        }
        tree.SortFolders(begin, static_cast<FolderTree::Index>(tree.size()));
        std::vector<std::string> sorted;
        for (FolderTree::Index i = begin; i < tree.size(); ++i) {
            sorted.emplace_back(tree.NameOf(i));
            EXPECT_EQ(tree[i].depth, 2u);
            EXPECT_EQ(tree.PathOf(i), "T/parent/" + sorted.back());
        }
        ASSERT_EQ(sorted, expected) << "round " << round;
    }
}

// --- Names in the document ---

#if !defined(_WIN32)  // names of CP932 bytes: Linux alone stores them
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
#endif

#if !defined(_WIN32)  // control characters and CP932 bytes in names
// A CR would start a new line in the document, and with it a forged block: it is written as "?",
// and the folder is among those the document could not hold exactly. A lone LF stays data.
TEST_F(NewExport, ACarriageReturnInANameIsWrittenAsAQuestionMark) {
    const std::string forged = "A\r\n\r\n[Item]\r\nTitle=injected";
    for (const std::string& name :
         {forged, std::string("B\rC"), std::string("lone\nLF"), std::string("\x83\x5C\r")}) {
        WriteFile(at(name + "/Item.dat"), "");
    }
    const ExportSummary summary = Run(tree(), doc());
    EXPECT_EQ(ReadFile(doc()), Golden()
                                   .Folder(1, "A?\n?\n[Item]?\nTitle=injected")
                                   .Folder(1, "B?C")
                                   .Folder(1, "lone\nLF")
                                   .Folder(1, "\x83\x5C?")
                                   .bytes());
    EXPECT_EQ(summary.inexactFolders,
              (std::vector<std::string>{at(forged), at("B\rC"), at("\x83\x5C\r")}));
}
#endif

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

// --- Links and cycles ---

#if !defined(_WIN32)  // symbolic links, which Wine does not make (tests/windows has its own)
TEST_F(NewExport, LinksToFoldersBelowTheSourceAreNotFollowed) {
    ItemFolder("a");
    ASSERT_EQ(::symlink("..", at("a/up").c_str()), 0);            // back to T
    ASSERT_EQ(::symlink(".", at("a/self").c_str()), 0);           // a itself
    ASSERT_EQ(::symlink(tree().c_str(), at("root").c_str()), 0);  // T itself
    ASSERT_EQ(::symlink("a", at("b").c_str()), 0);                // a second a
    WriteFile(dir_ / "elsewhere/ext/Item.dat", CrLf({Record("outside", "o")}));
    ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), at("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", at("loop").c_str()), 0);
    const std::string expected = Golden().Folder(1, "a").Item("t a", "u").bytes();
    EXPECT_EQ(Export(), expected);
    // The source itself may be a link, or reached through one.
    ASSERT_EQ(::symlink("T", (dir_ / "L").c_str()), 0);
    EXPECT_EQ(Export(dir_ / "L"), expected);
    EXPECT_EQ(Export(dir_ / "L/a/up"), expected);
}
#endif

#if !defined(_WIN32)  // symbolic links, which Wine does not make
// x0 .. xN, each holding two links to the next: followed, every level would double the document.
TEST_F(NewExport, ADiamondChainOfLinksGivesEachFolderOnce) {
    constexpr int kLevels = 30;
    for (int i = 0; i <= kLevels; ++i) {
        const std::string x = "x" + std::to_string(i);
        test::MakeFolders(at(x));
        if (i == kLevels) continue;
        const std::string next = "../x" + std::to_string(i + 1);
        ASSERT_EQ(::symlink(next.c_str(), at(x + "/a").c_str()), 0);
        ASSERT_EQ(::symlink(next.c_str(), at(x + "/b").c_str()), 0);
    }
    WriteFile(at("x30/Item.dat"), CrLf({Record("bottom", "u")}));
    EXPECT_EQ(Export(), Golden().Folder(1, "x30").Item("bottom", "u").bytes());
}
#endif

#if !defined(_WIN32)  // symbolic links and FIFOs
TEST_F(NewExport, LinkedItemFileCounts) {
    WriteFile(dir_ / "pages.dat", CrLf({Record("linked", "l")}));
    test::MakeFolders(at("L"));
    ASSERT_EQ(::symlink((dir_ / "pages.dat").c_str(), at("L/Item.dat").c_str()), 0);
    // Links named Item.dat to anything but a regular file make no item folder.
    WriteFile(at("M/x/Item.dat"), CrLf({Record("x", "x")}));
    ASSERT_EQ(::symlink("x", at("M/Item.dat").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    test::MakeFolders(at("N"));
    ASSERT_EQ(::symlink((dir_ / "fifo").c_str(), at("N/Item.dat").c_str()), 0);
    const ExportSummary summary = Run(tree(), doc());
    EXPECT_EQ(ReadFile(doc()),
              Golden().Folder(1, "L").Item("linked", "l").Folder(2, "x").Item("x", "x").bytes());
    // The link to a FIFO is left out, and said so; the link to a folder is no file at all.
    ASSERT_EQ(summary.unreadable.size(), 1u);
    EXPECT_EQ(summary.unreadable[0].path, at("N/Item.dat"));
    EXPECT_FALSE(summary.unreadable[0].folder);
    EXPECT_TRUE(summary.unreadable[0].cause.notRegularFile());
}
#endif

#if !defined(_WIN32)  // symbolic links, and folders renamed while open
// A folder that the scan found and that is replaced before the export reads it: by a link to a
// folder outside the source, or by another folder moved to its name. The export never reads it;
// it stops with an error naming it, and the old document stays.
struct Swap {
    const char* name;
    const char* replaced;  // below T: the folder that is replaced
    void (*make)(const std::string& folder, const std::string& outside);
};
void PrintTo(const Swap& s, std::ostream* os) { *os << s.name; }

class NewSwap : public NewExport, public ::testing::WithParamInterface<Swap> {};

TEST_P(NewSwap, AFolderReplacedDuringTheExportIsNeverRead) {
    ItemFolder("a");
    ItemFolder("b");
    ItemFolder("p/q");
    WriteFile(dir_ / "outside/Item.dat", CrLf({Record("outside", "o")}));
    WriteFile(dir_ / "outside/q/Item.dat", CrLf({Record("outside q", "o")}));
    WriteFile(doc(), "old document");
    Recorder recorder;
    // The scan is over when the first progress comes; the folders are read after it.
    recorder.onProgress = [&](std::uint64_t done, std::uint64_t total) {
        if (done != 0 || total == 0) return;
        const std::string folder = at(GetParam().replaced);
        ASSERT_EQ(::rename(folder.c_str(), (dir_ / "gone").c_str()), 0);
        GetParam().make(folder, dir_ / "outside");
    };
    const ExportError error = Failure(tree(), doc(), &recorder);
    EXPECT_EQ(error.operation(), ExportError::Operation::SourceReplaced) << error.what();
    EXPECT_EQ(error.path(), at(GetParam().replaced));
    EXPECT_EQ(ReadFile(doc()), "old document");
}

INSTANTIATE_TEST_SUITE_P(Links, NewSwap,
                         ::testing::Values(Swap{"LeafBecomesALinkOutside", "b",
                                                [](const std::string& f, const std::string& o) {
                                                    ASSERT_EQ(::symlink(o.c_str(), f.c_str()), 0);
                                                }},
                                           Swap{"LeafBecomesAnotherFolder", "b",
                                                [](const std::string& f, const std::string& o) {
                                                    ASSERT_EQ(::rename(o.c_str(), f.c_str()), 0);
                                                }},
                                           Swap{"FolderOnTheWayBecomesALinkOutside", "p",
                                                [](const std::string& f, const std::string& o) {
                                                    ASSERT_EQ(::symlink(o.c_str(), f.c_str()), 0);
                                                }}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

#if !defined(_WIN32)  // bind mounts
// A bind mount of the tree inside itself makes a cycle without links; the scan stops at the
// folder already on its path. Needs a mount namespace of its own (root, or a user namespace).
TEST_F(NewExport, ABindMountThatMakesACycleStops) {
    ItemFolder("a");
    ItemFolder("a/b");
    test::MakeFolders(at("a/b/loop"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);  // a scan that does not stop ends here
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (::mount(tree().c_str(), at("a/b/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(77);
        }
        try {
            piko::Export(SourceKind::New, tree(), doc());
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the export did not end";
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(doc()),
              Golden().Folder(1, "a").Item("t a", "u").Folder(2, "b").Item("t a/b", "u").bytes());
}
#endif

#if !defined(_WIN32)  // a folder renamed while open below it
// A chain deeper than the descriptors the walk keeps, with a folder beside it near the top: the
// walk comes back up to it. When a folder in between was moved away meanwhile, going up through
// ".." leads elsewhere; the folder is found again by its names.
TEST_F(NewExport, ComingBackUpADeepChainFindsTheFolderAgain) {
    std::string chain = "d1";
    for (int depth = 2; depth <= 40; ++depth) chain += "/d" + std::to_string(depth);
    ItemFolder(chain);
    ItemFolder("d1/z");
    const Golden expected =
        Golden().Folder(40, "d40").Item("t " + chain, "u").Folder(2, "z").Item("t d1/z", "u");
    EXPECT_EQ(Export(), expected.bytes());

    Recorder moving;
    moving.onProgress = [&](std::uint64_t done, std::uint64_t) {
        if (done == kProgressPerStep) {
            ASSERT_EQ(::rename(at("d1/d2/d3").c_str(), at("moved").c_str()), 0);
        }
    };
    EXPECT_EQ(Run(tree(), doc(), &moving).outcome, ExportOutcome::Completed);
    EXPECT_EQ(ReadFile(doc()), expected.bytes());
}
#endif

// --- Exports in a row, and many folders ---

TEST_F(NewExport, ExportsInARowAreIndependent) {
    ItemFolder("first");
    WriteFile(dir_ / "U/second/Item.dat", CrLf({Record("s", "2")}));
    const std::string one = Export();
    EXPECT_EQ(Export(dir_ / "U"), Golden().Folder(1, "second").Item("s", "2").bytes());
    EXPECT_EQ(Export(), one);
    EXPECT_EQ(one, Golden().Folder(1, "first").Item("t first", "u").bytes());
}

#if !defined(_WIN32)  // Wine makes each entry in time that grows with its folder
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
#endif

// --- Progress, cancel, summary ---

TEST_F(NewExport, ProgressCountsTheFoldersWrittenOfTheFoldersFound) {
    for (const char* folder : {"a", "b", "b/c", "e/f"}) ItemFolder(folder);
    WriteFile(at("b/c/Item.dat"), CrLf({Record("1", "u"), Record("2", "u")}));
    Recorder recorder;
    const ExportSummary summary = Run(tree(), doc(), &recorder);
    using Report = std::pair<std::uint64_t, std::uint64_t>;
    constexpr std::uint64_t k = kProgressPerStep;
    EXPECT_EQ(recorder.reports,
              (std::vector<Report>{
                  {0, 4 * k}, {k, 4 * k}, {2 * k, 4 * k}, {3 * k, 4 * k}, {4 * k, 4 * k}}));
    EXPECT_EQ(summary.folders, 4u);
    EXPECT_EQ(summary.pages, 5u);
    EXPECT_TRUE(summary.inexactFolders.empty());

    // A tree with no item folder reports that there is nothing to do.
    Recorder empty;
    Run(dir_ / "missing", doc(), &empty);
    EXPECT_EQ(empty.reports, (std::vector<Report>{{0, 0}}));
}

// One item file that is one long line: the progress moves inside its folder's step as the line
// is read, and a stop is answered there, before the line has been read whole.
TEST_F(NewExport, ALongItemFileMovesTheProgressAndStopsInside) {
    WriteFile(at("a/Item.dat"), Record("t", "u") + std::string(3 << 20, 'm') + "\r\n");
    WriteFile(doc(), "old document");
    const auto inside = [](const Recorder& r) {
        return !r.reports.empty() && r.reports.back().first > 0 &&
               r.reports.back().first < kProgressPerStep;
    };
    Recorder watching;
    EXPECT_EQ(Run(tree(), doc(), &watching).outcome, ExportOutcome::Completed);
    EXPECT_TRUE(ReadFile(doc()) ==
                Golden().Folder(1, "a").Item("t", "u", std::string(3 << 20, 'm')).bytes());
    EXPECT_GE(std::count_if(watching.reports.begin(), watching.reports.end(),
                            [](const auto& r) {
                                return r.first > 0 && r.first < kProgressPerStep &&
                                       r.second == kProgressPerStep;
                            }),
              5);

    WriteFile(doc(), "old document");
    Recorder stopping;
    stopping.stopWhen = inside;
    EXPECT_EQ(Run(tree(), doc(), &stopping).outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(ReadFile(doc()), "old document");
}

struct StopCase {
    const char* name;
    std::function<bool(const Recorder&)> stopWhen;
    std::size_t reports;  // progress reports before the stop
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class NewCancel : public NewExport, public ::testing::WithParamInterface<StopCase> {};

// Stopped during the scan or between folders: the old document stays as it was, byte for byte,
// and no temporary file is left.
TEST_P(NewCancel, LeavesTheOldDocument) {
    for (int i = 0; i < 6; ++i) ItemFolder("f" + std::to_string(i) + "/g");
    WriteFile(doc(), "old document");
    Recorder recorder;
    recorder.stopWhen = GetParam().stopWhen;
    EXPECT_EQ(Run(tree(), doc(), &recorder).outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(recorder.reports.size(), GetParam().reports);
    EXPECT_EQ(ReadFile(doc()), "old document");
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"T", "out.fk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Points, NewCancel,
    ::testing::Values(
        // The scan asks before each folder it lists: the fourth question comes while it lists.
        StopCase{"DuringTheScan", [](const Recorder& r) { return r.stopChecks == 4; }, 0},
        StopCase{"AfterTheSecondFolder", [](const Recorder& r) { return r.reports.size() == 3; },
                 3}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures ---

#if !defined(_WIN32)  // hard and symbolic links made by link(2) and symlink(2)
struct SameFileCase {
    const char* name;
    // Makes the destination one of the files the export reads (`item`, of folder b); with
    // `afterScan`, only once the scan has found b's item file as it was.
    void (*make)(const std::string& item, const std::string& destination);
    bool afterScan;
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class NewSameFile : public NewExport, public ::testing::WithParamInterface<SameFileCase> {};

// The file of this process that is the document being written, as /proc names it.
std::string OpenDocument(const std::string& folder, const std::string& tree) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind(folder + "/", 0) == 0 && target.rfind(tree, 0) != 0) {
            return entry.path().string();
        }
    }
    return "";
}

TEST_P(NewSameFile, IsRefusedAndNothingIsRead) {
    ItemFolder("a");
    ItemFolder("b");
    const std::string destination = dir_ / "dest.fk";
    WriteFile(destination, "old document");
    Recorder recorder;
    if (GetParam().afterScan) {
        recorder.onProgress = [&](std::uint64_t done, std::uint64_t) {
            if (done == 0) GetParam().make(at("b/Item.dat"), destination);
        };
    } else {
        GetParam().make(at("b/Item.dat"), destination);
    }
    const auto before = ReadFile(destination);
    const ExportError error = Failure(tree(), destination, &recorder);
    EXPECT_EQ(error.operation(), ExportError::Operation::SourceIsDestination);
    EXPECT_EQ(error.path(), at("b/Item.dat"));
    if (!GetParam().afterScan) {
        EXPECT_TRUE(recorder.reports.empty()) << "refused after the scan";
    }
    EXPECT_EQ(ReadFile(destination), before);
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"T", "dest.fk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, NewSameFile,
    ::testing::Values(SameFileCase{"HardLinkOfAnItemFile",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::unlink(d.c_str()), 0);
                                       ASSERT_EQ(::link(item.c_str(), d.c_str()), 0);
                                   },
                                   false},
                      SameFileCase{"LinkToAnItemFile",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::unlink(d.c_str()), 0);
                                       ASSERT_EQ(::symlink(item.c_str(), d.c_str()), 0);
                                   },
                                   false},
                      SameFileCase{"ItemFileThatIsALinkToIt",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::unlink(item.c_str()), 0);
                                       ASSERT_EQ(::symlink(d.c_str(), item.c_str()), 0);
                                   },
                                   false},
                      SameFileCase{"ItemFileReplacedByALinkToItAfterTheScan",
                                   [](const std::string& item, const std::string& d) {
                                       ASSERT_EQ(::unlink(item.c_str()), 0);
                                       ASSERT_EQ(::symlink(d.c_str(), item.c_str()), 0);
                                   },
                                   true},
                      // Read, it would grow with every block it gives.
                      SameFileCase{"ItemFileReplacedByALinkToTheNewDocument",
                                   [](const std::string& item, const std::string& d) {
                                       const std::string folder = d.substr(0, d.rfind('/'));
                                       const std::string open = OpenDocument(folder, folder + "/T");
                                       ASSERT_NE(open, "");
                                       ASSERT_EQ(::unlink(item.c_str()), 0);
                                       ASSERT_EQ(::symlink(open.c_str(), item.c_str()), 0);
                                   },
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// The tree information folder's own Item.dat is never exported, but it is PIKO's data all the
// same; and so is an item file named by its own path.
TEST_F(NewExport, ADestinationThatIsAnItemFileByItsPathIsRefused) {
    ItemFolder("a");
    WriteFile(at("Item.dat"), CrLf({Record("root", "r")}));
    for (const std::string& item : {at("Item.dat"), at("a/Item.dat")}) {
        const auto before = test::TakeSnapshot(item);
        Recorder recorder;
        const ExportError error = Failure(tree(), item, &recorder);
        EXPECT_EQ(error.operation(), ExportError::Operation::SourceIsDestination) << item;
        EXPECT_EQ(error.path(), item);
        EXPECT_TRUE(recorder.reports.empty()) << "refused after the scan";
        EXPECT_EQ(test::TakeSnapshot(item), before);
    }
    EXPECT_EQ(Names(tree()), (std::vector<std::string>{"Item.dat", "a"}));
}

#if !defined(_WIN32)  // permissions and another user
// In a folder that takes no new file the document is rewritten in place: an item file as the
// destination, the tree information folder's own among them, must be refused before anything is
// written. As an unprivileged user, for whom the folder's rights apply.
TEST_F(NewExport, InPlaceDestinationThatIsAnItemFileIsRefusedFirst) {
    ItemFolder("a");
    WriteFile(at("Item.dat"), CrLf({Record("root", "r")}));
    test::MakeReachableByAll(dir_.path());
    for (const std::string& item : {at("Item.dat"), at("a/Item.dat")}) {
        SCOPED_TRACE(item);
        const std::string folder = item.substr(0, item.rfind('/'));
        ::chmod(item.c_str(), 0666);
        ::chmod(folder.c_str(), 0555);
        const auto before = test::TakeSnapshot(item);
        const int status = test::RunUnprivileged([&] {
            try {
                piko::Export(SourceKind::New, tree(), item);
            } catch (const ExportError& error) {
                return error.operation() == ExportError::Operation::SourceIsDestination ? 0 : 2;
            }
            return 1;
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(status, 0) << "1: exported, 2: another error";
        EXPECT_EQ(test::TakeSnapshot(item), before);
    }
}
#endif

TEST_F(NewExport, DocumentThatCannotBeWrittenIsAnError) {
    ItemFolder("a");
#if defined(_WIN32)
    const std::string full = dir_ / "missing/out.fk";  // Windows has no /dev/full
#else
    const std::string full = "/dev/full";
#endif
    for (const std::string& target : {dir_ / "missing/out.fk", at("a"), full}) {
        EXPECT_THROW(Run(tree(), target), ExportError) << target;
    }
}

#if !defined(_WIN32)  // permissions and another user
// As an unprivileged user: a folder that cannot be listed adds nothing; an item file that
// cannot be read stops the export with an error naming it, and the document stays as it was.
TEST_F(NewExport, UnreadableFoldersAndItemFiles) {
    test::MakeReachableByAll(dir_.path());
    ::chmod(dir_.path().c_str(), 0777);
    ItemFolder("a");
    ItemFolder("closed/inner");
    ItemFolder("z");
    ::chmod(at("closed").c_str(), 0000);
    for (const char* folder : {"", "a", "z"}) ::chmod(at(folder).c_str(), 0755);
    // The folder left out is named, with why.
    const int listed = test::RunUnprivileged([&] {
        const ExportSummary summary = piko::Export(SourceKind::New, tree(), doc());
        const bool named = summary.unreadable.size() == 1 &&
                           summary.unreadable[0].path == at("closed") &&
                           summary.unreadable[0].folder &&
                           summary.unreadable[0].cause == fs::Error::System(EACCES);
        return summary.outcome == ExportOutcome::Completed && named ? 0 : 1;
    });
    EXPECT_EQ(listed, 0);
    const std::string complete =
        Golden().Folder(1, "a").Item("t a", "u").Folder(1, "z").Item("t z", "u").bytes();
    EXPECT_EQ(ReadFile(doc()), complete);

    ::chmod(at("z/Item.dat").c_str(), 0000);
    const std::string item = at("z/Item.dat");
    const int read = test::RunUnprivileged([&] {
        try {
            piko::Export(SourceKind::New, tree(), doc());
        } catch (const ExportError& error) {
            return error.operation() == ExportError::Operation::ReadSource &&
                           error.path() == item && error.errorNumber() == EACCES
                       ? 0
                       : 2;
        }
        return 1;
    });
    EXPECT_EQ(read, 0) << "1: no error, 2: the wrong error";
    EXPECT_EQ(ReadFile(doc()), complete);
}
#endif

#if !defined(_WIN32)  // permissions and another user
// As an unprivileged user: a tree information folder that is there and cannot be read gives the
// header alone, as one that is missing does, and is named.
TEST_F(NewExport, AnUnreadableTreeFolderGivesTheHeaderAndIsNamed) {
    test::MakeReachableByAll(dir_.path());
    ::chmod(dir_.path().c_str(), 0777);
    ItemFolder("a");
    ::chmod(tree().c_str(), 0000);
    const int status = test::RunUnprivileged([&] {
        const ExportSummary summary = piko::Export(SourceKind::New, tree(), doc());
        return summary.unreadable.size() == 1 && summary.unreadable[0].path == tree() &&
                       summary.unreadable[0].folder &&
                       summary.unreadable[0].cause == fs::Error::System(EACCES)
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(doc()), Golden().bytes());
    // A missing one says nothing.
    EXPECT_TRUE(Run(dir_ / "missing", doc()).unreadable.empty());
}
#endif

}  // namespace
}  // namespace piko
