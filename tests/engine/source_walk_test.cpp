// The walkers of the two formats over the disk and over a tree held in memory: the same tree
// gives the same document and the same notes, whichever source holds it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "cp932.h"
#include "document_writer.h"
#include "export.h"
#include "export_run.h"
#include "memory_tree.h"
#include "new_piko.h"
#include "old_piko.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;

// Holds the document of the walk over memory, so that it can be compared byte for byte with the
// file the walk over the disk wrote.
class StringSink final : public ByteSink {
  public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// One entry of a tree: a file with its bytes, or (`fifo`) a FIFO in its place.
struct Entry {
    std::string path;
    std::string bytes;
    // When set, `bytes` is not used: the disk gets a real FIFO through mkfifo, the memory tree an
    // entry that is neither file nor folder.
    bool fifo = false;
};

// One tree and the counts both walks must reach. The test name comes from `name`, so it must be
// unique and made of letters, digits and underscores, as GoogleTest requires.
struct Layout {
    const char* name;
    const char* what;
    SourceKind kind;
    std::vector<Entry> entries;
    std::uint64_t pages;
    std::size_t notes;          // entries noted as unreadable
    const char* treeFile = "";  // old format: the tree file, directly in the top folder
};

std::string Item(const std::string& title) { return title + "\thttp://" + title + "/\r\n"; }
// CrLf ends each of its lines with CR LF, the last one too.
std::string List(const std::string& title) {
    return CrLf({"<NAME>:" + title, "<URL>:http://" + title + "/", "<COMM>:"});
}

// The ItemLists counts, traced: of the five lines of t.pkr, "A", " sub/B" and "sub/../C" lead to
// lists, which makes 3 pages; "fifo" names a FIFO and is the 1 note; "none" has no list at all and
// gives neither a page nor a note.
const Layout kLayouts[] = {
    {"DocumentOrder",
     "folders in document order, the top's own Item.dat not a page",
     SourceKind::New,
     {{"Item.dat", Item("top")},
      {"b/Item.dat", Item("b")},
      {"A/Item.dat", Item("A")},
      {"A/z/Item.dat", Item("Az")},
      {"a2/x/Item.dat", Item("a2x")}},
     4,
     0},
    {"Cp932Name",
     "a CP932 folder name beside a UTF-8 one",
     SourceKind::New,
     {{"\x83\x5c\x83\x74\x83\x67/Item.dat", Item("sjis")}, {"ソ/Item.dat", Item("utf8")}},
     2,
     0},
    {"SpecialItemFiles",
     "an Item.dat that is a FIFO is noted, a folder named Item.dat is a folder",
     SourceKind::New,
     {{"f/Item.dat", "", true}, {"g/Item.dat/h/Item.dat", Item("h")}},
     1,
     1},
    {"ItemLists",
     "item lists beside the tree file, below it, and back up through \"..\"",
     SourceKind::Old,
     {{"t.pkr", CrLf({"A", " sub/B", "sub/../C", "none", "fifo"})},
      {"A.pli", List("A")},
      {"C.pli", List("C")},
      {"sub/B.pli", List("B")},
      {"fifo.pli", "", true}},
     3,
     1,
     "t.pkr"},
};

class SourceWalk : public testing::TestWithParam<Layout> {};

TEST_P(SourceWalk, TheDiskAndMemoryGiveOneDocument) {
    const Layout& layout = GetParam();
#if defined(_WIN32)
    // Windows has no FIFOs, and no name of CP932 bytes: its names are UTF-16.
    for (const Entry& e : layout.entries) {
        // The whole layout is skipped, not just the entry, because its page and note counts hold
        // only for the full tree.
        if (e.fifo || !cp932::IsValidUtf8(e.path)) GTEST_SKIP() << "no such entry on Windows";
    }
#endif
    test::TempDir dir;
    // Both sources get the same top path, since the paths in their notes are compared as they are.
    const std::string top = dir / "top";
    test::MemoryTree memory(top);
    test::MakeFolders(top);
    for (const Entry& e : layout.entries) {
        if (e.fifo) {
#if !defined(_WIN32)
            // mkfifo makes no parent folders, so the path is cut at its last slash and that folder
            // made first: "f/Item.dat" needs "f".
            test::MakeFolders((top + "/" + e.path).substr(0, (top + "/" + e.path).rfind('/')));
            ASSERT_EQ(::mkfifo((top + "/" + e.path).c_str(), 0600), 0);
#endif
            memory.AddOther(e.path);
        } else {
            test::WriteFile(top + "/" + e.path, e.bytes);
            memory.AddFile(e.path, e.bytes);
        }
    }
    const std::string source = layout.kind == SourceKind::Old ? top + "/" + layout.treeFile : top;
    // The output lies beside the top folder, not in it, so the walk can't meet its own document.
    const ExportSummary disk = Export(layout.kind, source, dir / "disk.fk");

    StringSink sink;
    DocumentWriter document(sink);
    ExportRun run(nullptr);
    if (layout.kind == SourceKind::New) {
        WalkNewTree(memory, document, run);
    } else {
        SourceFile treeFile = memory.Open(SourceTree::kTop, layout.treeFile, false);
        WalkOldTree(memory, std::move(treeFile), source, document, run);
    }
    // The flush comes before the comparison, so that nothing the writer still holds is missing
    // from the sink.
    document.Flush();
    const std::string fromDisk = test::ReadFile(dir / "disk.fk");
    EXPECT_EQ(disk.pages, layout.pages) << layout.what;
    EXPECT_EQ(disk.unreadable.size(), layout.notes) << layout.what;
    EXPECT_EQ(sink.text, fromDisk) << layout.what;
    std::vector<std::string> diskNotes;
    std::vector<std::string> memoryNotes;
    for (const auto& u : disk.unreadable) diskNotes.push_back(u.path);
    for (const auto& u : run.unreadable()) memoryNotes.push_back(u.path);
    // The vectors are compared in order, so both walks must note the same paths in the same
    // sequence.
    EXPECT_EQ(memoryNotes, diskNotes) << layout.what;
    EXPECT_EQ(run.inexactFolders(), disk.inexactFolders) << layout.what;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SourceWalk, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace piko
