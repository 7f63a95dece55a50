// Faults on the writing side: a disk that fills up, a destination that vanishes during the
// export, a destination the user may not write, an export stopped halfway. Each ends in a clear
// error (exit status 1 and an "エラー: ..." line) or a stop, never in a reported success, and
// leaves the source and an existing document as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "document_writer.h"
#include "export.h"
#include "export_error.h"
#include "export_report.h"
#include "fault_support.h"
#include "golden.h"
#include "output_file.h"
#include "snapshot.h"
#include "stop_requests.h"
#include "test_support.h"

namespace piko {
namespace {

using faults::ProgramPath;
using test::CrLf;
using test::Golden;
using test::ProcessOptions;
using test::ProcessResult;
using test::RunProgram;
using test::TakeSnapshot;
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
    WriteFile(existing, Golden().Folder(1, "old").bytes());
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
    OutputFile file(document);
    DocumentWriter writer(file);
    writer.StartDocument();
    writer.AppendFolderBlock(1, "A");
    writer.Flush();
    ASSERT_EQ(::rmdir(folder.c_str()), 0) << "the new document lies in the folder under a name";
    try {
        file.Commit();
        ADD_FAILURE() << "no error for the vanished folder";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), Op::ReplaceDocument);
        EXPECT_EQ(error.path(), document);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    struct stat st;
    EXPECT_NE(::stat(folder.c_str(), &st), 0) << "the folder came back";
}

// A stop signal in the middle of an export: the program removes its temporary file, leaves the
// old document as it was, and ends by that same signal so that its caller sees it.
TEST(SignalledExport, EndsBySignalAndKeepsTheOldDocument) {
    TempDir dir;
    // 600 folders, each with its item file or list: with every open slowed down by 2 ms an
    // export lasts more than a second on any machine, and the signal comes once the program holds
    // its new document open, so always in the middle of the writing.
    std::string tree;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "F" + std::to_string(i);
        tree += name + "\r\n";
        WriteFile(dir / "old/" + name + ".pli", CrLf({"<NAME>t", "<URL>u"}));
        WriteFile(dir / "new/" + name + "/Item.dat", "t\tu\r\n");
    }
    WriteFile(dir / "old/tree.pkr", tree);
    test::MakeFolders(dir / "out");
    const std::string document = dir / "out/doc.fk";
    const std::string old = Golden().Folder(1, "old").bytes();
    WriteFile(document, old);
    // Anything the program holds open in the document's folder but the old document: the new one.
    const auto writing = [&](pid_t program) {
        for (const std::string& open : test::OpenFilesBelow(dir / "out", program)) {
            if (open != document && open != dir / "out") return true;
        }
        return false;
    };
    const test::ScopedEnvironment slowed("LD_PRELOAD", faults::SlowOpenPath());
    // The sanitizer runtime is then not the first library loaded, which it would otherwise refuse.
    const test::ScopedEnvironment preloadAllowed(
        "ASAN_OPTIONS", test::WithSanitizerOption("ASAN_OPTIONS", "verify_asan_link_order=0"));
    for (const std::string& source : {dir / "old/tree.pkr", dir / "new"}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(source + ", signal " + std::to_string(signal));
            const ProcessResult run =
                RunProgram(ProgramPath(), {source, document},
                           {.timeoutSeconds = 20, .signal = signal, .signalWhen = writing});
            ASSERT_FALSE(run.timedOut) << "the program never held its new document open";
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_EQ(run.err, "中止: エクスポートを中止しました。\n");
            EXPECT_EQ(test::ReadFile(document), old);
            EXPECT_EQ(TakeSnapshot(dir / "out").size(), 2u) << "a temporary file remains";
        }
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
    Golden expected;
    {
        OutputFile file(document);
        DocumentWriter writer(file);
        writer.StartDocument();
        // Several times what a pipe holds, so the writer meets a full pipe.
        for (int i = 0; i < 20000; ++i) {
            const std::string title = std::to_string(i);
            writer.WriteItem({title, "u", ""});
            expected.Item(title, "u");
        }
        writer.Flush();
        EXPECT_NO_THROW(file.Commit());
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, expected.bytes());
}

// --- Every destination mode against every outcome ---
//
// Each case runs the command line in a forked child (as the unprivileged user when the tests run
// as root, so that folder rights apply), with its standard streams in files and TMPDIR in the
// test's folder, and checks the exit status, the messages, the document and what else is left.

enum class Outcome {
    Success,
    ReadFailure,         // an item file the user may not read
    Cancel,              // the window's way: the observer asks to stop
    SignalBeforeCommit,  // SIGTERM just before the commit: stopped
    SignalAtCommit,      // SIGINT once the commit holds the signals: completed
    SignalWhilePlacing,  // SIGHUP as the document is put in place: completed
};

struct ModeSetup {
    std::string destination{};  // as passed to the program
    std::string document{};     // where the document lands; empty for a pipe
    std::string folder{};       // the folder that must hold nothing new afterwards
    std::string old{};          // the old document's bytes; empty when there is none
    std::string openAs9{};      // a file the child opens as descriptor 9 first
    bool pipe = false;          // descriptor 9 is a pipe the test reads
    std::string skip{};         // why the mode cannot be made here
    std::string mounted{};      // unmounted afterwards
};

const std::string kOld = "old document\r\n";

// An existing document the unprivileged user may write, in a folder of the given rights.
std::string OldDocument(const std::string& path, mode_t folderMode) {
    WriteFile(path, kOld);
    ::chmod(path.c_str(), 0666);
    ::chmod(path.substr(0, path.rfind('/')).c_str(), folderMode);
    return kOld;
}

struct DestinationMode {
    const char* label;
    ModeSetup (*prepare)(const TempDir& dir);
};

const DestinationMode kDestinationModes[] = {
    {"NewFile",
     [](const TempDir& d) {
         test::MakeFolders(d / "out");
         ::chmod((d / "out").c_str(), 0777);
         return ModeSetup{
             .destination = d / "out/new.fk", .document = d / "out/new.fk", .folder = d / "out"};
     }},
    {"ReplacedFile",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "out/doc.fk", 0777);
         return ModeSetup{.destination = d / "out/doc.fk",
                          .document = d / "out/doc.fk",
                          .folder = d / "out",
                          .old = old};
     }},
    {"ReadOnlyFolder",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "locked/doc.fk", 0555);
         return ModeSetup{.destination = d / "locked/doc.fk",
                          .document = d / "locked/doc.fk",
                          .folder = d / "locked",
                          .old = old};
     }},
    {"StickyFolderOfAnotherUser",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "sticky/doc.fk", 01777);
         ModeSetup setup{.destination = d / "sticky/doc.fk",
                         .document = d / "sticky/doc.fk",
                         .folder = d / "sticky",
                         .old = old};
         if (::geteuid() != 0) setup.skip = "another user's sticky folder needs root to be made";
         return setup;
     }},
    {"BindMountedFile",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "out/doc.fk", 0777);
         WriteFile(d / "out/backing.fk", kOld);
         ::chmod((d / "out/backing.fk").c_str(), 0666);
         ModeSetup setup{.destination = d / "out/doc.fk",
                         .document = d / "out/doc.fk",
                         .folder = d / "out",
                         .old = old};
         if (::mount((d / "out/backing.fk").c_str(), (d / "out/doc.fk").c_str(), nullptr, MS_BIND,
                     nullptr) != 0) {
             setup.skip =
                 std::string("a file cannot be bind-mounted here: ") + std::strerror(errno);
         } else {
             setup.mounted = d / "out/doc.fk";
         }
         return setup;
     }},
    {"Symlink",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "out/real/doc.fk", 0777);
         ::chmod((d / "out").c_str(), 0777);
         ::symlink("real/doc.fk", (d / "out/link.fk").c_str());
         return ModeSetup{.destination = d / "out/link.fk",
                          .document = d / "out/real/doc.fk",
                          .folder = d / "out/real",
                          .old = old};
     }},
    {"DescriptorOfAFile",
     [](const TempDir& d) {
         const std::string old = OldDocument(d / "out/doc.fk", 0777);
         return ModeSetup{.destination = "/dev/fd/9",
                          .document = d / "out/doc.fk",
                          .folder = d / "out",
                          .old = old,
                          .openAs9 = d / "out/doc.fk"};
     }},
    {"Pipe", [](const TempDir&) { return ModeSetup{.destination = "/dev/fd/9", .pipe = true}; }},
};

struct ModeCase {
    const DestinationMode* mode;
    Outcome outcome;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.mode->label << "/" << static_cast<int>(c.outcome);
}

// What the commit hook does in the child: raise `hookSignal` at `hookStep`.
CommitStep hookStep = CommitStep::Starting;
int hookSignal = 0;
void RaiseAtStep(CommitStep step) {
    if (step == hookStep) std::raise(hookSignal);
}

class DestinationModes : public ::testing::TestWithParam<ModeCase> {
  protected:
    void SetUp() override {
        test::MakeReachableByAll(dir_.path());
        ::chmod(dir_.path().c_str(), 0755);
        WriteFile(dir_ / "src/a/Item.dat", "t\tu\r\n");
        WriteFile(dir_ / "src/b/Item.dat", "t2\tu2\t\t\t\t\t\t\t\t\t\tm\r\n");
        test::MakeFolders(dir_ / "io");
        test::MakeFolders(dir_ / "tmp");
        ::chmod((dir_ / "io").c_str(), 0777);
        ::chmod((dir_ / "tmp").c_str(), 0777);
        if (GetParam().outcome == Outcome::ReadFailure)
            ::chmod((dir_ / "src/b/Item.dat").c_str(), 0);
        setup_ = GetParam().mode->prepare(dir_);
    }
    void TearDown() override {
        if (!setup_.mounted.empty()) ::umount2(setup_.mounted.c_str(), MNT_DETACH);
    }

    // The child's part: the export, as the program or as the window runs it.
    int RunChild(int pipeEnd) {
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        if (!setup_.openAs9.empty()) ::dup2(::open(setup_.openAs9.c_str(), O_RDONLY), 9);
        if (setup_.pipe) ::dup2(pipeEnd, 9);
        const std::vector<std::string> arguments{dir_ / "src", setup_.destination};
        if (GetParam().outcome == Outcome::Cancel) {
            struct StopAtOnce : ExportObserver {
                bool StopRequested() override { return ++asked > 1; }
                int asked = 0;
            } observer;
            const ExportSummary summary =
                Export(SourceKind::New, arguments[0], arguments[1], &observer);
            return summary.outcome == ExportOutcome::Cancelled ? 0 : 1;
        }
        ::dup2(::open((dir_ / "io/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
        ::dup2(::open((dir_ / "io/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        const std::pair<CommitStep, int> hooks[] = {{CommitStep::Starting, SIGTERM},
                                                    {CommitStep::Held, SIGINT},
                                                    {CommitStep::Placing, SIGHUP}};
        const int at =
            static_cast<int>(GetParam().outcome) - static_cast<int>(Outcome::SignalBeforeCommit);
        if (at >= 0) {
            std::tie(hookStep, hookSignal) = hooks[at];
            commit_seam::SetHook(RaiseAtStep);
        }
        return RunCommandLine(arguments);
    }

    TempDir dir_;
    ModeSetup setup_;
};

TEST_P(DestinationModes, KeepTheOldDocumentOrPutTheWholeNewOneInPlace) {
    if (!setup_.skip.empty()) GTEST_SKIP() << setup_.skip;
    const Outcome outcome = GetParam().outcome;
    const std::string document =
        Golden().Folder(1, "a").Item("t", "u").Folder(1, "b").Item("t2", "u2", "m").bytes();
    const auto before = setup_.folder.empty() ? test::Snapshot{} : TakeSnapshot(setup_.folder);
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    // Reopened through /dev/fd/9 by the child, which must be allowed to open it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::fchown(ends[1], test::kUnprivilegedId, 0), 0);
    }
    const int status = test::RunUnprivileged([&] { return RunChild(ends[1]); });
    ::close(ends[1]);
    std::string piped(65536, '\0');
    const ssize_t n = ::read(ends[0], piped.data(), piped.size());
    piped.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(ends[0]);

    const bool completes = outcome == Outcome::Success || outcome == Outcome::SignalAtCommit ||
                           outcome == Outcome::SignalWhilePlacing;
    if (outcome != Outcome::Cancel) {
        const std::string out = test::ReadFile(dir_ / "io/out");
        const std::string err = test::ReadFile(dir_ / "io/err");
        if (completes) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(out, "完了: エクスポートしました｡\n");
            EXPECT_EQ(err, "");
        } else if (outcome == Outcome::ReadFailure) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, kFailedPrefix +
                               DescribeExportError(
                                   ExportError(Op::ReadSource, dir_ / "src/b/Item.dat", EACCES)) +
                               "\n");
        } else {
            EXPECT_EQ(status, 128 + SIGTERM);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "中止: エクスポートを中止しました。\n");
        }
    } else {
        EXPECT_EQ(status, 0) << "not cancelled";
    }
    if (setup_.pipe) {
        if (completes) {
            EXPECT_EQ(piped, document);
        }
        return;
    }
    if (completes) {
        EXPECT_EQ(test::ReadFile(setup_.document), document);
    } else if (!setup_.old.empty()) {
        EXPECT_EQ(test::ReadFile(setup_.document), setup_.old);
        EXPECT_EQ(TakeSnapshot(setup_.folder), before);
    } else {
        EXPECT_EQ(TakeSnapshot(setup_.folder), before) << "a document where there was none";
    }
    const auto after = TakeSnapshot(setup_.folder);
    std::vector<std::string> names;
    for (const auto& [name, state] : after) names.push_back(name);
    std::vector<std::string> expected;
    for (const auto& [name, state] : before) expected.push_back(name);
    if (completes && setup_.old.empty())
        expected.push_back("." + setup_.document.substr(setup_.folder.size()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "a stray file";
    EXPECT_EQ(TakeSnapshot(dir_ / "tmp").size(), 1u) << "a copy left in the temporary folder";
}

std::vector<ModeCase> AllModeCases() {
    std::vector<ModeCase> cases;
    for (const DestinationMode& mode : kDestinationModes) {
        for (const Outcome outcome :
             {Outcome::Success, Outcome::ReadFailure, Outcome::Cancel, Outcome::SignalBeforeCommit,
              Outcome::SignalAtCommit, Outcome::SignalWhilePlacing}) {
            cases.push_back({&mode, outcome});
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<ModeCase>& info) {
    constexpr const char* kOutcomes[] = {"Success",        "ReadFailure",
                                         "Cancel",         "SignalBeforeCommit",
                                         "SignalAtCommit", "SignalWhilePlacing"};
    return std::string(info.param.mode->label) + "_" +
           kOutcomes[static_cast<int>(info.param.outcome)];
}

INSTANTIATE_TEST_SUITE_P(Table, DestinationModes, ::testing::ValuesIn(AllModeCases()), CaseName);

// A stop signal outside the export: one that came before anything had started is answered as a
// stop (「中止」, the old document, the status 128 + n); one that comes once the completion has
// been told changes nothing (the new document, the status 0).
int toldSignal = 0;
void RaiseWhenTold() { std::raise(toldSignal); }

TEST(SignalOutsideTheExport, BeforeItIsAStopAndAfterTheOutcomeNothing) {
    struct Case {
        const char* label;
        int earlySignal;  // noted before the command line runs
        int lateSignal;   // sent once the outcome is told
        int status;
        std::string out;
        std::string err;
    };
    const std::string completed = "完了: エクスポートしました｡\n";
    const std::string stopped = "中止: エクスポートを中止しました。\n";
    for (const Case& c : {
             Case{"SIGINT at start", SIGINT, 0, 128 + SIGINT, "", stopped},
             Case{"SIGTERM at start", SIGTERM, 0, 128 + SIGTERM, "", stopped},
             Case{"SIGTERM when told", 0, SIGTERM, 0, completed, ""},
             Case{"SIGHUP when told", 0, SIGHUP, 0, completed, ""},
             Case{"SIGINT when told", 0, SIGINT, 0, completed, ""},
         }) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        test::MakeReachableByAll(dir.path());
        ::chmod(dir.path().c_str(), 0777);
        WriteFile(dir / "src/a/Item.dat", "t\tu\r\n");
        WriteFile(dir / "out.fk", "old");
        ::chmod((dir / "out.fk").c_str(), 0666);
        const int status = test::RunUnprivileged([&] {
            ::dup2(::open((dir / "io-out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
            ::dup2(::open((dir / "io-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
            if (c.earlySignal != 0) {
                CatchStopRequests();
                std::raise(c.earlySignal);
            }
            toldSignal = c.lateSignal;
            if (c.lateSignal != 0) told_seam::SetHook(RaiseWhenTold);
            const int result = RunCommandLine({dir / "src", dir / "out.fk"});
            std::fflush(nullptr);
            return result;
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(test::ReadFile(dir / "io-out"), c.out);
        EXPECT_EQ(test::ReadFile(dir / "io-err"), c.err);
        EXPECT_EQ(test::ReadFile(dir / "out.fk"),
                  c.status == 0 ? Golden().Folder(1, "a").Item("t", "u").bytes() : "old");
    }
}

// A destination that reaches a source through a descriptor (standard output appended onto an
// Item.dat, /dev/fd/N, /proc/self/fd/N) is that source: refused, and not a byte of it changes.
TEST(DescriptorDestination, LeadingToASourceIsRefusedBeforeAnythingChanges) {
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    const std::string item = dir / "src/a/Item.dat";
    WriteFile(item, "t\tu\r\n");
    WriteFile(dir / "old/tree.pkr", "a\r\n");
    WriteFile(dir / "old/a.pli", CrLf({"<NAME>t", "<COMMENT>m"}));
    for (const auto& [kind, source, file] :
         {std::tuple{SourceKind::New, dir / "src", item},
          std::tuple{SourceKind::Old, dir / "old/tree.pkr", dir / "old/tree.pkr"},
          std::tuple{SourceKind::Old, dir / "old/tree.pkr", dir / "old/a.pli"}}) {
        ::chmod(file.c_str(), 0666);
        const auto before = TakeSnapshot(file);
        for (const std::string destination : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            SCOPED_TRACE(file + " as " + destination);
            const int status =
                test::RunUnprivileged([&, kind = kind, source = source, file = file] {
                    // As a shell's ">>" leaves it.
                    ::dup2(::open(file.c_str(), O_WRONLY | O_APPEND), 1);
                    try {
                        Export(kind, source, destination);
                    } catch (const ExportError& error) {
                        return error.operation() == Op::SourceIsDestination ? 0 : 2;
                    }
                    return 1;
                });
            EXPECT_EQ(status, 0) << "1: exported, 2: another error";
            EXPECT_EQ(TakeSnapshot(file), before);
        }
    }
}

// A file size limit (prlimit --fsize) fails the write that would pass it: an error, never a
// death by SIGXFSZ, and the old document stays.
TEST(FileSizeLimit, IsAnErrorAndKeepsTheOldDocument) {
    const char* prlimit = "/usr/bin/prlimit";
    if (::access(prlimit, X_OK) != 0) GTEST_SKIP() << "no " << prlimit << " (util-linux)";
    TempDir dir;
    std::string items;
    for (int i = 0; i < 2000; ++i)
        items += "page " + std::to_string(i) + "\thttp://example.jp/\r\n";
    WriteFile(dir / "src/a/Item.dat", items);
    const std::string existing = dir / "out/old.fk";
    const std::string fresh = dir / "out/new.fk";
    const std::string old = Golden().Folder(1, "old").bytes();
    WriteFile(existing, old);
    const auto before = TakeSnapshot(dir / "out");
    for (const std::string& destination : {existing, fresh}) {
        SCOPED_TRACE(destination);
        ExpectFailed(RunProgram(prlimit, {"--fsize=8192", ProgramPath(), dir / "src", destination}),
                     Op::AppendDocument, destination, EFBIG);
        EXPECT_EQ(TakeSnapshot(dir / "out"), before);
    }
}

// A FIFO whose reader never reads: the program waits for it, and a stop signal still ends the
// export at once, by that signal.
TEST(BlockedPipeDestination, AStopSignalEndsTheWait) {
    TempDir dir;
    std::string items;
    for (int i = 0; i < 20000; ++i)
        items += "page " + std::to_string(i) + "\thttp://example.jp/\r\n";
    WriteFile(dir / "src/a/Item.dat", items);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const ProcessResult run =
            RunProgram(ProgramPath(), {dir / "src", fifo},
                       {.timeoutSeconds = 20, .signal = signal, .signalAfterMs = 300});
        ASSERT_FALSE(run.timedOut) << "the signal was not answered";
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_EQ(run.err, "中止: エクスポートを中止しました。\n");
        char drain[65536];
        while (::read(reader.get(), drain, sizeof drain) > 0) {
        }
    }
}

}  // namespace
}  // namespace piko
