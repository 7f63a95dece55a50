// What an export from an archive keeps is bounded by the tree it writes: files no tree needs
// cost at most the speculative bound in the temporary folder, a tree behind that bound is read
// in a second pass, and names no file system gives are not kept.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "archive_fixtures.h"
#include "archive_pass.h"
#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "test_support.h"

namespace piko {
namespace {

using Operation = ExportError::Operation;
using test::TempDir;

constexpr const char* kItemLine = "t\thttp://u/\r\n";

// A file of zeros that takes no room on disk; the archivers are told to read it whole.
void WriteZeros(const std::string& path, std::uint64_t size) {
    test::WriteFile(path, "");
    std::filesystem::resize_file(path, size);
}

// While it lives, no file of the process grows past `bytes`: a write beyond fails (EFBIG)
// instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*handler_)(int) = nullptr;
};

class BoundedArchive : public testing::Test {
  protected:
    void SetUp() override {
        if (test::FindTool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
    }

    std::string Document(std::optional<SourceKind> kind, const std::string& source) {
        const std::string document = dir_ / "out.fk";
        const ExportSummary summary = Export(kind, source, document);
        EXPECT_EQ(summary.outcome, ExportOutcome::Completed) << source;
        return test::ReadFile(document);
    }

    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

TEST_F(BoundedArchive, AnUnneededLargeEntryCostsNoMoreThanTheBound) {
    // A one-page tree beside an item list that no tree names, twice the bound, before it.
    WriteZeros(dir_ / "src/junk/x.pli", 2 * kSpeculativeData);
    test::WriteFile(dir_ / "src/T/a/Item.dat", kItemLine);
    test::RunTool(dir_ / "src", {"bsdtar", "--no-read-sparse", "-czf", "../a.tgz", "junk", "T"});
    const std::string onDisk = Document(SourceKind::New, dir_ / "src/T");

    // No file of the export, its spool included, may grow past the bound.
    const FileSizeLimit limit(kSpeculativeData);
    EXPECT_EQ(Document(std::nullopt, dir_ / "a.tgz"), onDisk);
}

TEST_F(BoundedArchive, TheTreeBehindTheBoundIsReadAgain) {
    // Data no tree needs fills the bound first, so every file of the tree is deferred: the tree
    // file, its item lists, the Item.dat files, each read in the pass after the choice.
    struct Archiver {
        const char* tool;
        std::vector<std::string> command;
        const char* archive;
    };
    const Archiver archivers[] = {
        {"bsdtar", {"bsdtar", "--no-read-sparse", "-czf", "../a.tgz", "A", "PIKO"}, "a.tgz"},
        {"zip", {"zip", "-qrX", "../a.zip", "A", "PIKO"}, "a.zip"},
    };
    struct Case {
        std::optional<SourceKind> kind;
        std::string inside;  // UTF-8
        SourceKind diskKind;
        std::string onDisk;
    };
    const Case cases[] = {
        {SourceKind::Old, "", SourceKind::Old, test::kSampleTreeFile},
        {std::nullopt, test::kSampleTreeFile, SourceKind::Old, test::kSampleTreeFile},
        {std::nullopt, test::kSampleTreeFolder, SourceKind::New, test::kSampleTreeFolder},
    };
    test::WriteSample(dir_ / "src", false);
    WriteZeros(dir_ / "src/A/junk.pli", kSpeculativeData - 16);
    for (const Archiver& archiver : archivers) {
        if (test::FindTool(archiver.tool).empty()) continue;
        test::RunTool(dir_ / "src", archiver.command);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(archiver.archive) + " " + c.onDisk);
            const std::string disk =
                Document(c.diskKind, dir_ / ("src/" + cp932::FromUtf8(c.onDisk)));
            const std::string inside = c.inside.empty() ? "" : "/" + c.inside;
            EXPECT_EQ(Document(c.kind, dir_ / (archiver.archive + inside)), disk);
        }
    }
}

TEST_F(BoundedArchive, AFifoBehindTheBoundIsWarnedOfOnce) {
    // The tree file and an item list are deferred, so the lists are found by a walk of their own
    // first.
    WriteZeros(dir_ / "junk", kSpeculativeData - 1);
    test::WriteFile(dir_ / "x.pkr", "A\r\nB\r\n");
    test::WriteFile(dir_ / "entries.mtree",
                    "#mtree\nA/junk.pli type=file contents=junk\nD/x.pkr type=file contents=x.pkr\n"
                    "D/A.pli type=fifo\nD/B.pli type=file contents=x.pkr\n");
    test::RunTool(dir_.path(), {"bsdtar", "--no-read-sparse", "-cf", "h.tar", "@entries.mtree"});
    const ExportSummary summary = Export(SourceKind::Old, dir_ / "h.tar", dir_ / "out.fk");
    EXPECT_EQ(summary.folders, 2u);
    ASSERT_EQ(summary.unreadable.size(), 1u);
    EXPECT_EQ(summary.unreadable[0].path, dir_ / "h.tar/D/A.pli");
}

// Stops once the progress has stood at the half mark (the archive read, the writing not begun)
// for as many reports as it is given: only the second pass reports there for long.
class StopInSecondPass : public ExportObserver {
  public:
    explicit StopInSecondPass(int reports) : left_(reports) {}
    void Progress(std::uint64_t done, std::uint64_t total) override {
        if (2 * done == total) ++atHalf;
        if (atHalf > left_) ++afterStop;
    }
    bool StopRequested() override { return atHalf >= left_; }
    int atHalf = 0;
    int afterStop = 0;

  private:
    int left_;
};

TEST_F(BoundedArchive, AStopIsAnsweredInTheSecondPass) {
    // 16 MB of an Item.dat behind a full bound: its blocks are read in the second pass.
    WriteZeros(dir_ / "src/A/junk.pli", kSpeculativeData - 16);
    std::string big;
    while (big.size() < (16u << 20)) big += "title\thttp://example.jp/\r\n";
    test::WriteFile(dir_ / "src/T/a/Item.dat", big);
    test::RunTool(dir_ / "src", {"bsdtar", "--no-read-sparse", "-cf", "../a.tar", "A", "T"});
    std::filesystem::remove_all(dir_ / "src");

    StopInSecondPass observer(20);
    const ExportSummary summary = Export(std::nullopt, dir_ / "a.tar", dir_ / "out.fk", &observer);
    EXPECT_EQ(summary.outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(observer.afterStop, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.fk"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

TEST_F(BoundedArchive, NamesLongerThanAnyFileSystemGives) {
    const std::string longName(kLongestName + 1, 'n');
    struct Case {
        const char* what;
        std::string mtree;
        std::string entry;  // the start of the entry named; empty: the export succeeds
    };
    const Case cases[] = {
        {"a file no tree reads",
         "T/a/Item.dat type=file contents=item\nT/" + longName + ".txt type=file contents=item\n",
         ""},
        {"just short enough",
         "T/a/Item.dat type=file contents=item\nT/" + longName.substr(1) +
             "/Item.dat type=file contents=item\n",
         ""},
        {"a folder of the tree",
         "T/a/Item.dat type=file contents=item\nT/" + longName +
             "/Item.dat type=file contents=item\n",
         "T/nnnn"},
        {"a folder above every tree", longName + "/T/a/Item.dat type=file contents=item\n", "nnnn"},
        {"an item list beside the tree file",
         "T/t.pkr type=file contents=tree\nT/" + longName + ".pli type=file contents=item\n",
         "T/nnnn"},
    };
    test::WriteFile(dir_ / "item", kItemLine);
    test::WriteFile(dir_ / "tree", longName + "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir_ / "entries.mtree", "#mtree\n" + c.mtree);
        test::RunTool(dir_.path(), {"bsdtar", "-cf", "h.tar", "@entries.mtree"});
        const std::string document = dir_ / "out.fk";
        try {
            const ExportSummary summary = Export(std::nullopt, dir_ / "h.tar", document);
            EXPECT_TRUE(c.entry.empty()) << "no error";
            EXPECT_EQ(summary.outcome, ExportOutcome::Completed);
        } catch (const ExportError& error) {
            ASSERT_FALSE(c.entry.empty()) << error.what();
            EXPECT_EQ(error.operation(), Operation::EntryNameTooLong);
            EXPECT_EQ(error.path(), dir_ / "h.tar");
            // Named by its first bytes, never by all of them.
            EXPECT_EQ(error.entry().rfind(c.entry, 0), 0u) << error.entry();
            EXPECT_LT(error.entry().size(), 200u);
        }
    }
}

}  // namespace
}  // namespace piko
