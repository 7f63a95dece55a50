// Faults on the writing side: a disk that fills up, a destination that vanishes during the
// export, a destination the user may not write, an export stopped halfway. Each ends in a clear
// error (exit status 1 and an "エラー: ..." line) or a stop, never in a reported success, and
// leaves the source and an existing document as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "document_writer.h"
#include "export.h"
#include "export_error.h"
#include "export_report.h"
#include "fault_support.h"
#include "test_support.h"

namespace piko {
namespace {

using faults::ProgramPath;
using faults::TakeSnapshot;
using test::CrLf;
using test::ProcessOptions;
using test::ProcessResult;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

constexpr const char* kFailedPrefix = "エラー: ";

// One old-format and one new-format source, both with Japanese content.
struct Sources {
    explicit Sources(const TempDir& dir) : old(dir / "old/tree.pkr"), fresh(dir / "new") {
        WriteFile(old, CrLf({"ニュース", " スポーツ*"}));
        WriteFile(dir / "old/ニュース.pli",
                  CrLf({"<NAME>今日のニュース", "<URL>http://example.jp/", "<COMMENT>毎日"}));
        WriteFile(dir / "new/本/Item.dat", "表題\thttp://example.jp/\t\t\t\t\t\t\t\t\t\tメモ\r\n");
        WriteFile(dir / "new/本/下/Item.dat", "t\tu\r\n");
    }
    std::string old;
    std::string fresh;
};

// The run failed with exactly the error line the program gives for that failure.
void ExpectFailed(const ProcessResult& run, ExportError::Operation operation,
                  const std::string& path, int errorNumber) {
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, kFailedPrefix +
                           DescribeExportError(ExportError(operation, path, errorNumber)) + "\n");
    EXPECT_EQ(run.out, "");
}

struct Destination {
    const char* label;
    const char* path;  // relative to the test's folder unless absolute
    ExportError::Operation operation;
    int errorNumber;
};

void PrintTo(const Destination& d, std::ostream* os) { *os << d.label; }

class UnusableDestination : public ::testing::TestWithParam<Destination> {};

TEST_P(UnusableDestination, FailsWithTheReasonAndLeavesTheSourceAlone) {
    const Destination& d = GetParam();
    TempDir dir;
    const Sources sources(dir);
    test::MakeFolders(dir / "a folder");
    ASSERT_EQ(::mkfifo((dir / "a fifo").c_str(), 0644), 0);
    const std::string destination = d.path[0] == '/' ? d.path : dir / d.path;
    const auto before = TakeSnapshot(dir.path());
    for (const std::string& source : {sources.old, sources.fresh}) {
        SCOPED_TRACE(source);
        ExpectFailed(RunProgram(ProgramPath(), {source, destination}, {.timeoutSeconds = 20}),
                     d.operation, destination, d.errorNumber);
    }
    EXPECT_EQ(TakeSnapshot(dir.path()), before);
}

using Op = ExportError::Operation;
INSTANTIATE_TEST_SUITE_P(
    Faults, UnusableDestination,
    ::testing::Values(Destination{"DiskFull", "/dev/full", Op::AppendDocument, ENOSPC},
                      Destination{"MissingFolder", "gone/out.fk", Op::CreateDocument, ENOENT},
                      Destination{"AFolder", "a folder", Op::CreateDocument, EISDIR},
                      // Nothing reads the FIFO: opening it to write would wait for ever.
                      Destination{"FifoWithoutReader", "a fifo", Op::CreateDocument, ENXIO}),
    [](const auto& info) { return std::string(info.param.label); });

// A real file system that fills up part of the way through the document.
class SmallFileSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        mountPoint_ = dir_ / "small";
        test::MakeFolders(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            const int err = errno;
            GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here (" << std::strerror(err)
                         << "); the /dev/full cases still cover a full disk";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    TempDir dir_;
    std::string mountPoint_;
    bool mounted_ = false;
};

// The disk fills up part of the way through the document: an error, and the destination is as
// it was before the export, an old document byte for byte, no document where there was none, and
// no temporary file beside it.
TEST_F(SmallFileSystem, AFullDiskEndsTheExportWithAnErrorAndKeepsTheOldDocument) {
    // Large enough that the document outgrows 64 KiB in the middle of the item blocks.
    std::string items;
    for (int i = 0; i < 2000; ++i) {
        items += "ページ" + std::to_string(i) + "\thttp://example.jp/" + std::to_string(i) +
                 "\t\t\t\t\t\t\t\t\t\tメモ\r\n";
    }
    for (const char* folder : {"a", "b", "c"})
        WriteFile(dir_ / "src/" + folder + "/Item.dat", items);
    const auto sourceBefore = TakeSnapshot(dir_ / "src");

    const std::string fresh = mountPoint_ + "/new.fk";
    const auto empty = TakeSnapshot(mountPoint_);
    ExpectFailed(RunProgram(ProgramPath(), {dir_ / "src", fresh}), Op::AppendDocument, fresh,
                 ENOSPC);
    EXPECT_EQ(TakeSnapshot(mountPoint_), empty);

    const std::string existing = mountPoint_ + "/old.fk";
    WriteFile(existing, faults::Header() + faults::FolderBlock(1, "old"));
    const auto before = TakeSnapshot(mountPoint_);
    ExpectFailed(RunProgram(ProgramPath(), {dir_ / "src", existing}), Op::AppendDocument, existing,
                 ENOSPC);
    EXPECT_EQ(TakeSnapshot(mountPoint_), before);
    EXPECT_EQ(TakeSnapshot(dir_ / "src"), sourceBefore);
}

// The document's folder is removed while the export runs: putting the document in place fails,
// and nothing is made again.
TEST(VanishingDestination, TheCommitFailsAndRecreatesNothing) {
    TempDir dir;
    const std::string folder = dir / "out";
    const std::string document = folder + "/doc.fk";
    test::MakeFolders(folder);
    DocumentWriter writer(document);
    writer.StartDocument();
    writer.AppendFolderBlock(1, "A");
    ASSERT_EQ(::rmdir(folder.c_str()), 0) << "the new document lies in the folder under a name";
    try {
        writer.Commit();
        ADD_FAILURE() << "no error for the vanished folder";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), Op::ReplaceDocument);
        EXPECT_EQ(error.path(), document);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    struct stat st;
    EXPECT_NE(::stat(folder.c_str(), &st), 0) << "the folder came back";
}

// The document is buffered: a failure of the last write, inside Commit, is an error all the same.
TEST(DocumentWriterFaults, AFullDiskIsReportedByTheCommit) {
    DocumentWriter writer("/dev/full");
    writer.StartDocument();
    writer.WriteItem({"t", "u", ""});
    try {
        writer.Commit();
        ADD_FAILURE() << "Commit reported no error";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), Op::AppendDocument);
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
}

// A stop signal in the middle of an export: the program removes its temporary file, leaves the
// old document as it was, and ends by that same signal so that its caller sees it.
TEST(SignalledExport, EndsBySignalAndKeepsTheOldDocument) {
    TempDir dir;
    // A long tree of folders without item lists: an export of several seconds, so that the signal
    // comes after the program has begun it, even on a slow machine.
    std::string tree;
    for (int i = 0; i < 1500000; ++i) tree += "Folder " + std::to_string(i) + "\r\n";
    WriteFile(dir / "src/tree.pkr", tree);
    test::MakeFolders(dir / "out");
    const std::string document = dir / "out/doc.fk";
    const std::string old = faults::Header() + faults::FolderBlock(1, "old");
    WriteFile(document, old);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const ProcessResult run = RunProgram(ProgramPath(), {dir / "src/tree.pkr", document},
                                             {.signal = signal, .signalAfterMs = 500});
        ASSERT_FALSE(run.timedOut);
        if (run.status == 0) {
            GTEST_SKIP() << "the export ended before the signal came";
        }
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_EQ(run.err, "中止: エクスポートを中止しました。\n");
        EXPECT_EQ(test::ReadFile(document), old);
        EXPECT_EQ(TakeSnapshot(dir / "out").size(), 2u) << "a temporary file remains";
    }
}

// Asked to stop through its observer, the export ends cancelled, with the old document in place.
TEST(CancelledExport, LeavesTheOldDocumentAndNoTemporaryFile) {
    TempDir dir;
    std::string tree;
    for (int i = 0; i < 100; ++i) tree += "F" + std::to_string(i) + "\r\n";
    WriteFile(dir / "src/tree.pkr", tree);
    WriteFile(dir / "src/F5.pli", CrLf({"<NAME>t", "<URL>u", "<COMMENT>m"}));
    WriteFile(dir / "src/T/a/Item.dat", "t\tu\r\n");
    WriteFile(dir / "src/T/b/Item.dat", "t\tu\r\n");
    test::MakeFolders(dir / "out");
    const std::string document = dir / "out/doc.fk";
    WriteFile(document, "old");

    class StopAfter : public ExportObserver {
      public:
        explicit StopAfter(int reports) : left_(reports) {}
        void Progress(std::uint64_t done, std::uint64_t total) override {
            EXPECT_LE(done, total);
            --left_;
        }
        bool StopRequested() override { return left_ <= 0; }

      private:
        int left_;
    };
    for (const auto& [kind, source] : {std::pair{SourceKind::Old, dir / "src/tree.pkr"},
                                       std::pair{SourceKind::New, dir / "src/T"}}) {
        StopAfter observer(2);
        const ExportSummary summary = Export(kind, source, document, &observer);
        EXPECT_EQ(summary.outcome, ExportOutcome::Cancelled);
        EXPECT_EQ(test::ReadFile(document), "old");
        EXPECT_EQ(TakeSnapshot(dir / "out").size(), 2u) << "a temporary file remains";
    }
}

// One long source file does not hold a stop up: the export asks whether to stop as it reads it,
// not only between folders.
TEST(CancelledExport, ALongSourceFileIsReadAskingWhetherToStop) {
    TempDir dir;
    std::string items;
    std::string list;
    for (int i = 0; i < 50000; ++i) {
        items += "t\tu\r\n";
        list += "<NAME>t\r\n<COMMENT>m\r\n";
    }
    WriteFile(dir / "src/T/a/Item.dat", items);
    WriteFile(dir / "src/tree.pkr", "a\r\n");
    WriteFile(dir / "src/a.pli", list);
    struct CountAsks : ExportObserver {
        bool StopRequested() override {
            ++asks;
            return false;
        }
        int asks = 0;
    };
    for (const auto& [kind, source] : {std::pair{SourceKind::New, dir / "src/T"},
                                       std::pair{SourceKind::Old, dir / "src/tree.pkr"}}) {
        CountAsks observer;
        EXPECT_EQ(Export(kind, source, dir / "out.fk", &observer).outcome,
                  ExportOutcome::Completed);
        // 50,000 lines (100,000 in the list) with one folder: a few asks would mean none inside.
        EXPECT_GE(observer.asks, 12) << static_cast<int>(kind);
    }
}

// A pipe as the document (a shell's process substitution, /dev/stdout piped on) takes the blocks
// at its reader's pace: a full pipe is waited for, not an error, and nothing is lost.
TEST(SlowPipeDestination, EveryBlockArrivesWhenTheReaderIsSlow) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char chunk[4096];
        for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) received.append(chunk, n);
    });
    const std::string document = "/proc/self/fd/" + std::to_string(ends[1]);
    std::string expected;
    {
        DocumentWriter writer(document);
        writer.StartDocument();
        expected = faults::Header();
        // Several times what a pipe holds, so the writer meets a full pipe.
        for (int i = 0; i < 20000; ++i) {
            const std::string title = std::to_string(i);
            writer.WriteItem({title, "u", ""});
            expected += CrLf({"[Item]", "Title=" + title, "URL=u", ""});
        }
        EXPECT_NO_THROW(writer.Commit());
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace piko
