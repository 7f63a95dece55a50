// The old-format export: a tree information file and its item list files, on real files, against
// expected documents written out in full.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "export.h"
#include "export_error.h"
#include "golden.h"
#include "held_text.h"
#include "old_piko.h"
#include "snapshot.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::Golden;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class OldExport : public ::testing::Test {
  protected:
    std::string tree() const { return dir_ / "data/tree.pkr"; }
    std::string doc() const { return dir_ / "out.fk"; }
    std::string at(const std::string& name) const { return dir_ / ("data/" + name); }

    void WriteTree(const std::vector<std::string>& lines) { WriteFile(tree(), CrLf(lines)); }
    void WriteList(const std::string& folder, const std::vector<std::string>& lines) {
        WriteFile(at(folder + ".pli"), CrLf(lines));
    }

    // Runs the export and checks that it completed, leaving no file open.
    std::string Export() {
        last_ = piko::Export(SourceKind::Old, tree(), doc());
        EXPECT_EQ(last_.outcome, ExportOutcome::Completed);
        EXPECT_TRUE(last_.inexactFolders.empty());
        EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{});
        return ReadFile(doc());
    }

    void TearDown() override {
        EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>{})
            << "files left open";
    }

    TempDir dir_;
    ExportSummary last_;
};

TEST_F(OldExport, EmptyTreeFileGivesTheHeaderAlone) {
    WriteFile(tree(), "");
    EXPECT_EQ(Export(), test::kHeaderOnly);
}

TEST_F(OldExport, WorkedExample) {
    WriteTree({"News"});
    WriteList("News", {"<NAME>Daily news", "<URL>A1", "<OPTION>Brows=B22,x", "<COMMENT>weekly",
                       "<NAME>Blog", "<URL>C3", "<COMMENT>"});
    // "<OPTION>Brows=B22,x": B, 2, 2 at positions 15 to 17, the comma at 18.
    EXPECT_EQ(
        Export(),
        Golden().Folder(1, "News").Item("Daily news", "B2", "weekly").Item("Blog", "C3").bytes());
}

// --- Tree lines ---

struct TreeCase {
    const char* name;
    std::vector<std::string> treeLines;
    std::vector<std::pair<std::int64_t, std::string>> folders;  // level and name of each block
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class OldTreeLines : public OldExport, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(OldTreeLines, LevelsNamesAndMarkers) {
    WriteTree(GetParam().treeLines);
    Golden expected;
    for (const auto& [level, name] : GetParam().folders) expected.Folder(level, name);
    EXPECT_EQ(Export(), expected.bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OldTreeLines,
    ::testing::Values(
        TreeCase{"NestingByLeadingSpaces",
                 {"News", " Sports", "  Soccer\\"},
                 {{1, "News"}, {1, "Sports"}, {2, "Soccer"}}},
        TreeCase{"StarMarker", {"Misc*"}, {{1, "Misc"}}},
        TreeCase{"OnlyTheLastMarkerGoes",
                 {"Foo\\*", "Bar**", "Baz*\\"},
                 {{1, "Foo\\"}, {1, "Bar*"}, {1, "Baz*"}}},
        TreeCase{"ShortAndBlankLines",
                 {"", "A", "   ", "*", "A B", " A B ", "\tX", "\x81\x40X", " \x81\x40X"},
                 {{0, ""},
                  {0, "A"},
                  {0, ""},
                  {0, ""},
                  {2, "A B"},
                  {1, "A B "},
                  {1, "\tX"},
                  {1, "\x81\x40X"},
                  {1, "\x81\x40X"}}},
        // 表 and ソ end in the byte of "\": no marker to remove, the whole character stays.
        TreeCase{"BackslashAsSecondByte",
                 {"\x95\x5C", "  \x95\x5C", "\x83\x5C\\", " \x83\x5C*", "\x94\x5C\x95\x5C"},
                 {{0, "\x95\x5C"},
                  {2, "\x95\x5C"},
                  {0, "\x83\x5C"},
                  {1, "\x83\x5C"},
                  {1, "\x94\x5C\x95\x5C"}}},
        // A double-byte first character followed by a space: the level is the position of the
        // next non-space character minus 1, in characters.
        TreeCase{"DoubleByteFirstCharacter",
                 {"\x93\xFA \x96\x7B", "\x93\xFA  X", "\x93\xFA\x96\x7B"},
                 {{2, "\x93\xFA \x96\x7B"}, {3, "\x93\xFA  X"}, {1, "\x93\xFA\x96\x7B"}}},
        // Damaged bytes: a lone lead byte at the end, a lead byte before ASCII.
        TreeCase{
            "DamagedLines",
            {"abc\x81", "\x81 A", "\x81\\", "ab\x81*", "\xFD\xFE\xFF"},
            {{1, "abc\x81"}, {2, "\x81 A"}, {0, "\x81\\"}, {1, "ab\x81"}, {1, "\xFD\xFE\xFF"}}},
        TreeCase{"LoneLfIsPartOfTheName", {"A\nB", " C\n"}, {{1, "A\nB"}, {1, "C\n"}}},
        TreeCase{"HalfWidthKatakana",
                 {"\xB1\xB2", " \xB1\\", "\xB1 \xB2"},
                 {{1, "\xB1\xB2"}, {1, "\xB1"}, {2, "\xB1 \xB2"}}},
        TreeCase{"DuplicateCodesAsTheyStand",
                 {"\x87\x90\x81\xE0", " \xEE\xEF\xFA\x40"},
                 {{1, "\x87\x90\x81\xE0"}, {1, "\xEE\xEF\xFA\x40"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OldExport, MoreLeadingSpacesThanA16BitLevel) {
    WriteTree({std::string(40000, ' ') + "Deep", std::string(70000, ' ')});
    EXPECT_EQ(Export(), Golden().Folder(40000, "Deep").Folder(0, "").bytes());
}

TEST_F(OldExport, EachLineReadsItsOwnItemList) {
    WriteTree({"News", " Sports", "Misc*", "Foo\\*", "News"});
    WriteList("News", {"<NAME>n", "<URL>u", "<COMMENT>"});
    WriteList("Misc", {"<NAME>m", "<COMMENT>"});
    WriteList("Foo\\", {"<NAME>f", "<COMMENT>"});
    WriteFile(at("Sports.pli"), "");
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, "News")
                            .Item("n", "u")
                            .Folder(1, "Sports")
                            .Folder(1, "Misc")
                            .Item("m", "")
                            .Folder(1, "Foo\\")
                            .Item("f", "")
                            .Folder(1, "News")
                            .Item("n", "u")
                            .bytes());
}

// --- Item list files ---

struct ListCase {
    const char* name;
    std::vector<std::string> listLines;
    std::vector<std::vector<std::string>> items;  // title, URL and memo of each block
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class OldItemLists : public OldExport, public ::testing::WithParamInterface<ListCase> {};

TEST_P(OldItemLists, RecordsAndTheirLines) {
    WriteTree({"Pages"});
    WriteList("Pages", GetParam().listLines);
    Golden expected;
    expected.Folder(1, "Pages");
    for (const auto& item : GetParam().items) expected.Item(item[0], item[1], item[2]);
    EXPECT_EQ(Export(), expected.bytes());
}

// "<OPTION>Brows=" fills positions 1 to 14, so the address starts right after it at 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldItemLists,
    ::testing::Values(
        ListCase{"RecordsInFileOrder",
                 {"<NAME>a", "<URL>1", "<COMMENT>x", "<NAME>b", "<URL>2", "<COMMENT>y"},
                 {{"a", "1", "x"}, {"b", "2", "y"}}},
        ListCase{"CommentOfNineCharacters", {"<NAME>a", "<COMMENT>"}, {{"a", "", ""}}},
        ListCase{"OptionWithoutComma",
                 {"<NAME>a", "<URL>old", "<OPTION>Brows=http://new/x", "<COMMENT>"},
                 {{"a", "http://new/x", ""}}},
        ListCase{
            "OptionCommaAt17AndLater",
            {"<URL>u", "<OPTION>Brows=AB,C", "<COMMENT>", "<OPTION>Brows=ABCDEFG,H,I", "<COMMENT>"},
            {{"", "A", ""}, {"", "ABCDEF", ""}}},
        ListCase{"OptionCommaAt16", {"<URL>u", "<OPTION>Brows=A,B", "<COMMENT>"}, {{"", "", ""}}},
        ListCase{"OptionCommaAt15", {"<URL>u", "<OPTION>Brows=,AB", "<COMMENT>"}, {{"", "", ""}}},
        ListCase{"OptionCommasOnlyBefore15",
                 {"<URL>u", "<OPTI,N>Brows=http://a/b", "<COMMENT>"},
                 {{"", "http://a/b", ""}}},
        ListCase{
            "OptionCommasBeforeAndAfter15", {"<OPTI,N>Brows=xyz,w", "<COMMENT>"}, {{"", "xy", ""}}},
        ListCase{"BrowsAnywhereAddressAt15",
                 {"<OPTION>abcdefghijk Brows=", "<COMMENT>", "<OPTIONS>Brows=xy", "<COMMENT>"},
                 {{"", "ghijk Brows=", ""}, {"", "=xy", ""}}},
        ListCase{"OptionWithoutBrowsChangesNothing",
                 {"<URL>keep", "<OPTION>Other=zzzzzzzzzz", "<COMMENT>"},
                 {{"", "keep", ""}}},
        ListCase{"OptionBeforeAnyRecordStartsOne",
                 {"<OPTION>Brows=first", "<NAME>t", "<COMMENT>m"},
                 {{"t", "first", "m"}}},
        ListCase{"OptionRightAfterAComment",
                 {"<NAME>a", "<COMMENT>", "<OPTION>Brows=second"},
                 {{"a", "", ""}, {"", "second", ""}}},
        ListCase{"LaterLinesReplace",
                 {"<NAME>first", "<OPTION>Brows=opt", "<URL>url", "<NAME>second", "<COMMENT>",
                  "<URL>u2", "<OPTION>Brows=o2", "<COMMENT>"},
                 {{"second", "url", ""}, {"", "o2", ""}}},
        ListCase{"MemoKeepsItsQuotes",
                 {"<NAME> \"a\" ", "<URL> u ", "<COMMENT>say \"hi\" "},
                 {{" \"a\" ", " u ", "say \"hi\" "}}},
        ListCase{"LastRecordWithoutComment",
                 {"<NAME>a", "<COMMENT>m", "<NAME>b"},
                 {{"a", "", "m"}, {"b", "", ""}}},
        ListCase{"TwoCommentsInARow",
                 {"<NAME>a", "<COMMENT>", "<COMMENT>m2", "<COMMENT"},
                 {{"a", "", ""}, {"", "", "m2"}, {"", "", ""}}},
        ListCase{"OtherLinesAndLowerCaseTagsAreIgnored",
                 {"<name>x", "<url>y", "<comment>z", "NAME>a", "<NAM", "", " <NAME>b", "<NAME>t",
                  "<opti>Brows=qqqqqq"},
                 {{"t", "", ""}}},
        ListCase{"NoTagAtAllGivesNoItems", {"just text", "more"}, {}},
        ListCase{"ShortTagLines", {"<NAME", "<URL>", "<NAME>", "<COMMENT>"}, {{"", "", ""}}},
        // Positions count CP932 characters: a double-byte character in the tag area shifts the
        // bytes, not the characters.
        ListCase{"DoubleByteCharactersInTheTagArea",
                 {"<NAME\x95\x5CX", "<URL>\x95\x5Cu",
                  "<OPTI\x95\x5C"
                  "Brows=\x95\x5Cxyzabc,q",
                  "<COMM\x95\x5C>abcd"},
                 {{"X", "yzab", "cd"}}},
        ListCase{"HalfWidthKatakanaAreOneCharacter",
                 {"<NAME\xB1\xB2\xB3", "<URL>\xB1", "<COMM\xB1\xB2\xB3\xB4\xB5"},
                 {{"\xB2\xB3", "\xB1", "\xB5"}}},
        ListCase{"CommaAfterADoubleByteAddress",
                 {"<OPTION>Brows=\x95\x5C\x83\x5C\x94\x5C,", "<COMMENT>"},
                 {{"", "\x95\x5C\x83\x5C", ""}}},
        ListCase{"BytesAsTheyStand",
                 {"<NAME>\x87\x90\x81\xE0\xFD\x80\xA0", "<URL>\x81 \xFC\xFC",
                  "<COMMENT>\x81\xFF\x83\x5C"},
                 {{"\x87\x90\x81\xE0\xFD\x80\xA0", "\x81 \xFC\xFC", "\x81\xFF\x83\x5C"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Titles and addresses longer than HeldText::kInMemory wait for their "<COMM" line in a file of
// the temporary folder; they reach the document whole and in their places, also when a later
// line replaces them by a short one or a short one by a long one, and no file outlasts its page.
TEST_F(OldExport, LongTextsOfAPageReachTheDocumentWhole) {
    const std::string folder = dir_ / "tmp";
    test::MakeFolders(folder);
    std::optional<test::ScopedEnvironment> temporary;
    temporary.emplace(test::kTemporaryFolderVariable, folder);
    const std::string n(HeldText::kInMemory + 1, 'n');
    const std::string u(3 * HeldText::kInMemory, 'u');
    const std::string b(2 * HeldText::kInMemory + 7, 'b');
    const std::string m(2 * HeldText::kInMemory, 'm');
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        std::vector<std::vector<std::string>> items;
    };
    for (const Case& c : {
             Case{"all long",
                  {"<NAME>" + n, "<URL>" + u, "<OPTION>Brows=" + b, "<COMMENT>" + m},
                  {{n, b, m}}},
             Case{"long, then short",
                  {"<NAME>" + n, "<URL>" + u, "<NAME>t", "<URL>x", "<COMMENT>"},
                  {{"t", "x", ""}}},
             Case{"short, then long, then the next page",
                  {"<NAME>t", "<URL>x", "<URL>" + u, "<COMMENT>", "<NAME>" + n, "<URL>y"},
                  {{"t", u, ""}, {n, "y", ""}}},
         }) {
        SCOPED_TRACE(c.label);
        WriteTree({"Pages"});
        WriteList("Pages", c.lines);
        Golden expected;
        expected.Folder(1, "Pages");
        for (const auto& item : c.items) expected.Item(item[0], item[1], item[2]);
        // The last page's file lasts until the next list is begun.
        EXPECT_EQ(piko::Export(SourceKind::Old, tree(), doc()).outcome, ExportOutcome::Completed);
        EXPECT_TRUE(ReadFile(doc()) == expected.bytes());
    }
    WriteList("Pages", {"<NAME>t"});
    Export();
    EXPECT_EQ(test::OpenFilesBelow(folder), std::vector<std::string>{});
    // A temporary folder that takes no file: an error naming it, and the old document kept.
    WriteList("Pages", {"<NAME>" + n});
    WriteFile(doc(), "old");
    temporary.reset();
    temporary.emplace(test::kTemporaryFolderVariable, dir_ / "missing");
    try {
        piko::Export(SourceKind::Old, tree(), doc());
        ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::TemporaryFile);
        EXPECT_EQ(error.path(), dir_ / "missing");
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    temporary.reset();
    EXPECT_EQ(ReadFile(doc()), "old");
}

TEST_F(OldExport, MoreRecordsThanA16BitIndex) {
    WriteTree({"Big"});
    std::vector<std::string> lines;
    Golden expected;
    expected.Folder(1, "Big");
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        lines.insert(lines.end(), {"<NAME>t" + n, "<URL>u" + n, "<COMMENT>m" + n});
        expected.Item("t" + n, "u" + n, "m" + n);
    }
    WriteList("Big", lines);
    EXPECT_EQ(Export(), expected.bytes());
}

// --- Finding the item list files ---

#if !defined(_WIN32)  // names of CP932 bytes: Linux alone stores them
TEST_F(OldExport, ItemListFoundByUtf8NameAndByCp932Bytes) {
    // 表 and ソ: the first list is stored under its UTF-8 name, the second under the raw CP932
    // bytes of a Windows archive; 日本 has both, and the UTF-8 one wins.
    WriteTree({"\x95\x5C", "\x83\x5C", "\x93\xFA\x96\x7B", "\xFC\xFC"});
    WriteFile(at("表.pli"), CrLf({"<NAME>utf8", "<COMMENT>"}));
    WriteFile(at("\x83\x5C.pli"), CrLf({"<NAME>raw", "<COMMENT>"}));
    WriteFile(at("日本.pli"), CrLf({"<NAME>utf8 wins", "<COMMENT>"}));
    WriteFile(at("\x93\xFA\x96\x7B.pli"), CrLf({"<NAME>raw loses", "<COMMENT>"}));
    WriteFile(at("\xFC\xFC.pli"), CrLf({"<NAME>not cp932", "<COMMENT>"}));
    EXPECT_EQ(Export(), Golden()
                            .Folder(0, "\x95\x5C")
                            .Item("utf8", "")
                            .Folder(0, "\x83\x5C")
                            .Item("raw", "")
                            .Folder(1, "\x93\xFA\x96\x7B")
                            .Item("utf8 wins", "")
                            .Folder(0, "\xFC\xFC")
                            .Item("not cp932", "")
                            .bytes());
}
#endif

// Linux tools that convert Shift_JIS names by the JIS table write WAVE DASH where Microsoft's
// table reads FULLWIDTH TILDE: the list is found under either spelling, Microsoft's first.
TEST_F(OldExport, ItemListFoundUnderTheSpellingOfLinuxTools) {
    const std::string tokyoOsaka = "\x93\x8C\x8B\x9E\x81\x60\x91\xE5\x8D\xE3";  // 東京〜大阪
    const std::string pound = "\x81\x92";                                       // ￡
    WriteTree({tokyoOsaka, pound});
    WriteFile(at("東京\u301C大阪.pli"), CrLf({"<NAME>jis", "<COMMENT>"}));
    WriteFile(at("\u00A3.pli"), CrLf({"<NAME>jis pound", "<COMMENT>"}));
    WriteFile(at("\uFFE1.pli"), CrLf({"<NAME>microsoft pound", "<COMMENT>"}));
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, tokyoOsaka)
                            .Item("jis", "")
                            .Folder(0, pound)  // one character: level 0
                            .Item("microsoft pound", "")
                            .bytes());
}

// The list of a folder is the folder prefix, its name and ".pli": a name that begins with "/"
// still finds its list beside the tree file, never one at the root of the file system.
TEST_F(OldExport, ANameBeginningWithASlashStaysBesideTheTreeFile) {
    WriteTree({"/x"});
    WriteFile(at("x.pli"), CrLf({"<NAME>beside", "<COMMENT>"}));
    EXPECT_EQ(Export(), Golden().Folder(1, "/x").Item("beside", "").bytes());
}

TEST_F(OldExport, ItemListsThatCannotBeReadAreSkipped) {
    WriteTree({"Folder", "Fifo", "Missing", "Good"});
    test::MakeFolders(at("Folder.pli"));
#if !defined(_WIN32)  // Windows has no FIFOs: its "Fifo" simply has no list
    ASSERT_EQ(::mkfifo(at("Fifo.pli").c_str(), 0644), 0);
#endif
    WriteList("Good", {"<NAME>g", "<COMMENT>"});
    EXPECT_EQ(Export(), Golden()
                            .Folder(1, "Folder")
                            .Folder(1, "Fifo")
                            .Folder(1, "Missing")
                            .Folder(1, "Good")
                            .Item("g", "")
                            .bytes());
}

#if !defined(_WIN32)  // permissions and another user
TEST_F(OldExport, UnreadableItemListGivesTheFolderBlockAlone) {
    test::MakeReachableByAll(dir_.path());
    test::MakeFolders(at(""));
    test::MakeReachableByAll(at(""));
    WriteTree({"Secret", "Open"});
    WriteList("Secret", {"<NAME>s", "<COMMENT>"});
    WriteList("Open", {"<NAME>o", "<COMMENT>"});
    ::chmod(at("Secret.pli").c_str(), 0000);
    ::chmod(dir_.path().c_str(), 0777);
    const int status = test::RunUnprivileged([&] {
        return piko::Export(SourceKind::Old, tree(), doc()).outcome == ExportOutcome::Completed ? 0
                                                                                                : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(doc()),
              Golden().Folder(1, "Secret").Folder(1, "Open").Item("o", "").bytes());
}
#endif

TEST_F(OldExport, BareTreeFileNameLooksInTheCurrentFolder) {
    WriteTree({"Here"});
    WriteList("Here", {"<NAME>h", "<COMMENT>"});
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(at("").c_str()), 0);
    piko::Export(SourceKind::Old, "tree.pkr", "../out.fk");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(ReadFile(doc()), Golden().Folder(1, "Here").Item("h", "").bytes());
}

#if !defined(_WIN32)  // names of CP932 bytes: Linux alone stores them
// The document is never read as a source: a destination named with the UTF-8 spelling of a
// folder whose list exists only under its CP932 bytes does not exist until the export is over,
// so the folder still gets its own pages.
TEST_F(OldExport, ADestinationUnderAnItemListsOtherSpellingIsNotReadAsIt) {
    WriteTree({"\x95\x5C"});
    WriteFile(at("\x95\x5C.pli"), CrLf({"<NAME>raw", "<COMMENT>"}));
    const std::string destination = at("表.pli");
    const ExportSummary summary = piko::Export(SourceKind::Old, tree(), destination);
    EXPECT_EQ(summary.pages, 1u);
    EXPECT_EQ(ReadFile(destination), Golden().Folder(0, "\x95\x5C").Item("raw", "").bytes());
}
#endif

// Progress is the tree file's bytes consumed of its size, never going back, reaching the end;
// the summary counts what was written.
TEST_F(OldExport, ProgressFollowsTheTreeFileAndTheSummaryCounts) {
    WriteTree({"A", " B", "  C"});
    WriteList("B", {"<NAME>1", "<COMMENT>", "<NAME>2"});
    struct Recorder : ExportObserver {
        void Progress(std::uint64_t done, std::uint64_t total) override {
            reports.emplace_back(done, total);
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    } recorder;
    const ExportSummary summary = piko::Export(SourceKind::Old, tree(), doc(), &recorder);
    EXPECT_EQ(summary.folders, 3u);
    EXPECT_EQ(summary.pages, 2u);
    const std::uint64_t size = ReadFile(tree()).size() * kProgressPerStep;
    ASSERT_GE(recorder.reports.size(), 3u);
    for (std::size_t i = 0; i < recorder.reports.size(); ++i) {
        EXPECT_EQ(recorder.reports[i].second, size);
        if (i > 0) {
            EXPECT_GE(recorder.reports[i].first, recorder.reports[i - 1].first);
        }
    }
    EXPECT_EQ(recorder.reports.back().first, size);
}

// A long item list, and a long tree line: the progress moves while each is read.
TEST_F(OldExport, LongFilesMoveTheProgressAsTheyAreRead) {
    struct Recorder : ExportObserver {
        void Progress(std::uint64_t done, std::uint64_t total) override {
            if (done > 0 && done < total) ++inside;
        }
        int inside = 0;
    };
    WriteTree({"A"});
    WriteList("A", {"<NAME>" + std::string(3 << 20, 'n'), "<COMMENT>"});
    Recorder list;
    EXPECT_EQ(piko::Export(SourceKind::Old, tree(), doc(), &list).outcome,
              ExportOutcome::Completed);
    EXPECT_GE(list.inside, 5);

    WriteTree({std::string(3 << 20, 'T')});
    Recorder line;
    EXPECT_EQ(piko::Export(SourceKind::Old, tree(), doc(), &line).outcome,
              ExportOutcome::Completed);
    EXPECT_GE(line.inside, 5);
    EXPECT_EQ(ReadFile(doc()), Golden().Folder(1, std::string(3 << 20, 'T')).bytes());
}

// --- Failures ---

TEST_F(OldExport, DocumentThatCannotBeCreatedIsAnErrorNotACompletion) {
    WriteTree({"A"});
    const std::string target = dir_ / "missing/out.fk";
    try {
        piko::Export(SourceKind::Old, tree(), target);
        ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::CreateDocument);
        EXPECT_EQ(error.path(), target);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

#if !defined(_WIN32)  // /dev/full
TEST_F(OldExport, DiskFullIsAnError) {
    WriteTree({"A"});
    WriteList("A", {"<NAME>a", "<COMMENT>"});
    EXPECT_THROW(piko::Export(SourceKind::Old, tree(), "/dev/full"), ExportError);
}
#endif

#if !defined(_WIN32)  // symbolic links, which Wine does not make
// The export never empties a file it is about to read: the destination is the tree file or one
// of its item lists, also under another name.
struct SameFileCase {
    const char* name;
    void (*make)(const std::string& data, const std::string& destination);
    // The source file the error names, in the data's folder: the one the destination is.
    const char* source;
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class OldSameFile : public OldExport, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(OldSameFile, RefusedBeforeAnythingIsWritten) {
    WriteTree({"A", " \x95\x5C"});
    WriteList("A", {"<NAME>a", "<COMMENT>"});
    WriteFile(at("表.pli"), CrLf({"<NAME>b", "<COMMENT>"}));
    const std::string destination = dir_ / "dest.fk";
    GetParam().make(at(""), destination);
    const auto before = test::TakeSnapshot(dir_.path());

    try {
        piko::Export(SourceKind::Old, tree(), destination);
        ADD_FAILURE() << "the export ran";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::SourceIsDestination);
        EXPECT_EQ(error.path(), at(GetParam().source));
    }
    EXPECT_EQ(test::TakeSnapshot(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, OldSameFile,
    ::testing::Values(SameFileCase{"TreeFile",
                                   [](const std::string& data, const std::string& d) {
                                       ASSERT_EQ(::rename((data + "tree.pkr").c_str(), d.c_str()),
                                                 0);
                                       ASSERT_EQ(::symlink(d.c_str(), (data + "tree.pkr").c_str()),
                                                 0);
                                   },
                                   "tree.pkr"},
                      SameFileCase{"HardLinkToTreeFile",
                                   [](const std::string& data, const std::string& d) {
                                       ASSERT_EQ(::link((data + "tree.pkr").c_str(), d.c_str()), 0);
                                   },
                                   "tree.pkr"},
                      SameFileCase{"SymlinkToItemList",
                                   [](const std::string& data, const std::string& d) {
                                       ASSERT_EQ(::symlink((data + "A.pli").c_str(), d.c_str()), 0);
                                   },
                                   "A.pli"},
                      SameFileCase{"HardLinkToUtf8ItemList",
                                   [](const std::string& data, const std::string& d) {
                                       ASSERT_EQ(::link((data + "表.pli").c_str(), d.c_str()), 0);
                                   },
                                   "表.pli"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

#if !defined(_WIN32)  // permissions and another user
// In a folder that takes no new file the document is rewritten in place: a destination that is
// one of the item lists must then be refused before anything is written.
TEST_F(OldExport, InPlaceDestinationThatIsAnItemListIsRefusedFirst) {
    WriteTree({"A", "B"});
    WriteList("A", {"<NAME>a", "<COMMENT>"});
    WriteList("B", {"<NAME>b", "<COMMENT>"});
    test::MakeReachableByAll(dir_.path());
    ::chmod(at("B.pli").c_str(), 0666);
    ::chmod(at("").c_str(), 0555);
    const auto before = test::TakeSnapshot(at("B.pli"));
    const std::string destination = at("B.pli");
    const int status = test::RunUnprivileged([&] {
        try {
            piko::Export(SourceKind::Old, tree(), destination);
        } catch (const ExportError& error) {
            return error.operation() == ExportError::Operation::SourceIsDestination ? 0 : 2;
        }
        return 1;
    });
    ::chmod(at("").c_str(), 0755);
    EXPECT_EQ(status, 0) << "1: exported, 2: another error";
    EXPECT_EQ(test::TakeSnapshot(at("B.pli")), before);
}
#endif

TEST_F(OldExport, DestinationThatIsTheTreeFileItself) {
    WriteTree({"A"});
    auto before = test::TakeSnapshot(dir_.path());
    EXPECT_THROW(piko::Export(SourceKind::Old, tree(), tree()), ExportError);
    EXPECT_THROW(piko::Export(SourceKind::Old, tree(), dir_ / "data/./tree.pkr"), ExportError);
    auto after = test::TakeSnapshot(dir_.path());
#if defined(_WIN32)
    // Windows has no unnamed files: the replacement made and removed again beside the
    // destination shows in its folder's time.
    before.erase("./data");
    after.erase("./data");
#endif
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace piko
