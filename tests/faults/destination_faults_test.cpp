// Faults on the writing side: a disk that fills up, a destination that vanishes during the
// export, a destination the user may not write. Each ends in a clear error (exit status 1 and an
// "エラー: ..." line), never in a reported success, and leaves the source as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "export_error.h"
#include "fault_support.h"
#include "test_support.h"
#include "tree_document.h"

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
                     ExportError::Operation::CreateDocument, destination, d.errorNumber);
    }
    EXPECT_EQ(TakeSnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnusableDestination,
    ::testing::Values(Destination{"DiskFull", "/dev/full", ENOSPC},
                      Destination{"MissingFolder", "gone/out.fk", ENOENT},
                      Destination{"AFolder", "a folder", EISDIR},
                      // Nothing reads the FIFO: opening it to write would wait for ever.
                      Destination{"FifoWithoutReader", "a fifo", ENXIO}),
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

TEST_F(SmallFileSystem, AFullDiskEndsTheExportWithAnErrorAndKeepsWhatWasWritten) {
    // Large enough that the document outgrows 64 KiB in the middle of the item blocks.
    std::string items;
    for (int i = 0; i < 2000; ++i) {
        items += "ページ" + std::to_string(i) + "\thttp://example.jp/" + std::to_string(i) +
                 "\t\t\t\t\t\t\t\t\t\tメモ\r\n";
    }
    for (const char* folder : {"a", "b", "c"})
        WriteFile(dir_ / "src/" + folder + "/Item.dat", items);
    const auto before = TakeSnapshot(dir_ / "src");

    const ProcessResult full = RunProgram(ProgramPath(), {dir_ / "src", dir_ / "full.fk"});
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string complete = test::ReadFile(dir_ / "full.fk");
    ASSERT_GT(complete.size(), 64u * 1024);

    const std::string destination = mountPoint_ + "/out.fk";
    ExpectFailed(RunProgram(ProgramPath(), {dir_ / "src", destination}),
                 ExportError::Operation::AppendDocument, destination, ENOSPC);
    // Nothing is rolled back: what reached the disk is the beginning of the right document.
    const std::string partial = test::ReadFile(destination);
    EXPECT_GE(partial.size(), faults::Header().size());
    EXPECT_LT(partial.size(), complete.size());
    EXPECT_EQ(complete.compare(0, partial.size(), partial), 0);
    EXPECT_EQ(TakeSnapshot(dir_ / "src"), before);
}

// The document, or its whole folder, is removed between two writer calls: the next call fails
// and creates nothing again, rather than leaving a document that silently lacks its beginning.
struct Vanishing {
    const char* label;
    bool removeFolder;
};

void PrintTo(const Vanishing& v, std::ostream* os) { *os << v.label; }

class VanishingDestination : public ::testing::TestWithParam<Vanishing> {};

TEST_P(VanishingDestination, TheNextWriterCallFailsAndRecreatesNothing) {
    TempDir dir;
    const std::string folder = dir / "out";
    const std::string document = folder + "/doc.fk";
    test::MakeFolders(folder);
    StartDocument(document);
    AppendFolderBlock(document, 1, "A");

    ASSERT_EQ(::unlink(document.c_str()), 0);
    if (GetParam().removeFolder) {
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
    }

    const auto expectAppendFailure = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error for the vanished document";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), ExportError::Operation::AppendDocument);
            EXPECT_EQ(error.path(), document);
            EXPECT_EQ(error.errorNumber(), ENOENT);
        }
    };
    expectAppendFailure([&] { AppendFolderBlock(document, 2, "B"); });
    expectAppendFailure([&] { ItemBlockWriter writer(document); });
    struct stat st;
    EXPECT_NE(::stat(document.c_str(), &st), 0) << "the document came back";
    EXPECT_EQ(::stat(folder.c_str(), &st) == 0, !GetParam().removeFolder);
}

INSTANTIATE_TEST_SUITE_P(Faults, VanishingDestination,
                         ::testing::Values(Vanishing{"Document", false}, Vanishing{"Folder", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Item blocks are buffered: a failure of the last write, inside Close, is an error all the same.
TEST(ItemBlockWriterFaults, AFullDiskIsReportedByClose) {
    ItemBlockWriter writer("/dev/full");
    writer.WriteItem("Title=t", "URL=u", "");
    try {
        writer.Close();
        ADD_FAILURE() << "Close reported no error";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::AppendDocument);
        EXPECT_EQ(error.errorNumber(), ENOSPC);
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
        ItemBlockWriter writer(document);
        // Several times what a pipe holds, so the writer meets a full pipe.
        for (int i = 0; i < 20000; ++i) {
            const std::string title = "Title=" + std::to_string(i);
            writer.WriteItem(title, "URL=u", "");
            expected += CrLf({"[Item]", title, "URL=u", ""});
        }
        EXPECT_NO_THROW(writer.Close());
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace piko
