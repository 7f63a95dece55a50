// Faults on the reading side: sources that vanish or turn unreadable after the probes found them,
// sources that are not files at all, permissions, link cycles, trees deeper than one path can
// name, hostile names and contents. Each gives the right document or a clear error, leaves the
// source as it was, and ends within its time limit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "export_report.h"
#include "fault_support.h"
#include "golden.h"
#include "new_piko.h"
#include "old_piko.h"
#include "sanitizers.h"
#include "snapshot.h"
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
using test::TakeSnapshotBeside;
using test::TempDir;
using test::WriteFile;

constexpr const char* kNotFound = "エラー: 指定されたファイルまたはフォルダが見つかりません。";

std::string ReadOrEmpty(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? test::ReadFile(path) : std::string();
}

// Where two documents part, shown with the bytes around that place escaped.
std::string Difference(const std::string& actual, const std::string& expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const auto show = [&](const std::string& s) {
        std::string shown;
        const std::size_t from = at < 40 ? 0 : at - 40;
        for (std::size_t i = from; i < std::min(s.size(), at + 40); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x20 && b < 0x7F) {
                shown += static_cast<char>(b);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                shown += hex;
            }
        }
        return shown;
    };
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at) + "\n  actual:   " + show(actual) +
           "\n  expected: " + show(expected);
}

// `err`: the warnings the export gives on standard error, none unless said.
void ExpectExported(const ProcessResult& run, const std::string& document,
                    const std::string& expected, const std::string& err = "") {
    ASSERT_FALSE(run.timedOut) << "the export did not end";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, err);
    const std::string actual = ReadOrEmpty(document);
    EXPECT_TRUE(actual == expected) << Difference(actual, expected);
}

// The warning lines of folders without an Item.dat above folders written.
std::string WithoutItemsWarnings(const std::vector<std::string>& folders) {
    ExportSummary summary;
    summary.foldersWithoutItems = folders;
    std::string lines;
    for (const std::string& line : ReportOf(summary).WarningLines()) lines += line + "\n";
    return lines;
}

// The warning line of a folder or file left out because it could not be read.
std::string UnreadableWarning(const std::string& path, bool folder, fs::Error cause) {
    ExportSummary summary;
    summary.unreadable.push_back(UnreadableEntry{path, folder, cause});
    return ReportOf(summary).WarningLines().at(0) + "\n";
}

// Why a special entry made by MakeSpecial is not read.
fs::Error SpecialCause(const std::string& kind) {
    return kind == "self link" ? fs::Error::System(ELOOP) : fs::Error::NotRegularFile();
}

std::string ItemLine(const std::string& title, const std::string& url, const std::string& memo) {
    return title + "\t" + url + "\t\t\t\t\t\t\t\t\t\t" + memo + "\r\n";
}

// --- Sources that change between the probe and the read, called the way the exports call. ---

// An item file that changes between the scan that found it and its reading: the export stops
// with a read error naming it, and the destination is as it was.
struct Change {
    const char* label;
    void (*make)(const std::string& itemFile);
    fs::Error cause;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.label; }

// Makes the change once the scan is over, when the export reports its first progress.
class ChangeAfterTheScan : public ExportObserver {
  public:
    ChangeAfterTheScan(const Change& change, std::string itemFile)
        : change_(change), itemFile_(std::move(itemFile)) {}
    void Progress(std::uint64_t, std::uint64_t) override {
        if (done_) return;
        done_ = true;
        change_.make(itemFile_);
    }

  private:
    const Change& change_;
    std::string itemFile_;
    bool done_ = false;
};

class ChangedSource : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedSource, IsAReadErrorAndLeavesTheDestination) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string item = dir / "T/a/Item.dat";
    WriteFile(item, "t\tu\r\n");
    const std::string document = dir / "out.fk";
    WriteFile(document, "old");
    test::MakeReachableByAll(dir / "T/a");
    ::chmod((dir / "T/a").c_str(), 0777);
    ::chmod(document.c_str(), 0666);
    ::chmod(item.c_str(), 0666);
    // The unprivileged run must be able to change the rights of its own item file.
    if (::geteuid() == 0) ::chown(item.c_str(), test::kUnprivilegedId, test::kUnprivilegedId);
    // 0: the right error; 1: none; 2: another error. Run unprivileged, so that rights apply.
    const int status = test::RunUnprivileged([&] {
        ChangeAfterTheScan observer(GetParam(), item);
        try {
            Export(SourceKind::New, dir / "T", document, &observer);
            return 1;
        } catch (const ExportError& error) {
            return error.operation() == ExportError::Operation::ReadSource &&
                           error.path() == item && error.cause() == GetParam().cause
                       ? 0
                       : 2;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::ReadFile(document), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChangedSource,
    ::testing::Values(Change{"Vanished", [](const std::string& f) { ::unlink(f.c_str()); },
                             fs::Error::System(ENOENT)},
                      // Said as what it is, not as a refusal of access; and never waited on.
                      Change{"TurnedIntoAFifo",
                             [](const std::string& f) {
                                 ::unlink(f.c_str());
                                 ::mkfifo(f.c_str(), 0644);
                             },
                             fs::Error::NotRegularFile()},
                      Change{"TurnedUnreadable",
                             [](const std::string& f) { ::chmod(f.c_str(), 0); },
                             fs::Error::System(EACCES)}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Sources that are no files: FIFOs, devices, sockets, a link to itself. Opening a FIFO would
// block forever, reading /dev/zero would never end. ---

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << "socket path too long: " << path;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);
}

// Makes a special entry at `path` of the kind named.
void MakeSpecial(const std::string& kind, const std::string& path) {
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (kind == "socket") {
        MakeSocket(path);
    } else if (kind == "self link") {
        ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);
    } else {
        ASSERT_EQ(::symlink(kind.c_str(), path.c_str()), 0);  // a link to a device
    }
}

const char* const kSpecialKinds[] = {"fifo", "socket", "/dev/zero", "/dev/null", "self link"};

class SpecialEntry : public ::testing::TestWithParam<const char*> {};

// A FIFO, a socket or a device is said to be neither a file nor a folder; a link to itself leads
// nowhere, and is not found.
TEST_P(SpecialEntry, AsTheSourceIsNamedForWhatItIs) {
    TempDir dir;
    const std::string source = dir / "s";
    MakeSpecial(GetParam(), source);
    const auto before = TakeSnapshot(dir.path());
    const ProcessResult run =
        RunProgram(ProgramPath(), {source, dir / "out.fk"}, ProcessOptions{.timeoutSeconds = 20});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 2);
    if (std::string(GetParam()) == "self link") {
        EXPECT_EQ(run.err, std::string(kNotFound) + "\n");
    } else {
        EXPECT_EQ(run.err, "エラー: エクスポート元がファイルでもフォルダでもありません: " + source +
                               " (パイプや装置からは読み込めません。いったんファイルに保存して"
                               "から指定してください)\n");
    }
    EXPECT_EQ(TakeSnapshot(dir.path()), before) << "something was created or changed";
}

TEST_P(SpecialEntry, AsAnItemListFileIsPassedOver) {
    TempDir dir;
    WriteFile(dir / "tree.pkr", CrLf({"A", "B"}));
    WriteFile(dir / "B.pli", "<NAME>b\r\n");
    MakeSpecial(GetParam(), dir / "A.pli");
    const auto before = TakeSnapshotBeside(dir.path(), "out.fk");
    ExpectExported(RunProgram(ProgramPath(), {dir / "tree.pkr", dir / "out.fk"},
                              ProcessOptions{.timeoutSeconds = 20}),
                   dir / "out.fk", Golden().Folder(0, "A").Folder(0, "B").Item("b", "").bytes(),
                   UnreadableWarning(dir / "A.pli", false, SpecialCause(GetParam())));
    EXPECT_EQ(TakeSnapshotBeside(dir.path(), "out.fk"), before);
}

TEST_P(SpecialEntry, AsAnItemFileOrFolderIsPassedOver) {
    TempDir dir;
    WriteFile(dir / "src/B/Item.dat", ItemLine("b", "u", ""));
    test::MakeFolders(dir / "src/A");
    MakeSpecial(GetParam(), dir / "src/A/Item.dat");
    MakeSpecial(GetParam(), dir / "src/C");
    const auto before = TakeSnapshot(dir / "src");
    ExpectExported(RunProgram(ProgramPath(), {dir / "src", dir / "out.fk"},
                              ProcessOptions{.timeoutSeconds = 20}),
                   dir / "out.fk", Golden().Folder(1, "B").Item("b", "u").bytes(),
                   UnreadableWarning(dir / "src/A/Item.dat", false, SpecialCause(GetParam())));
    EXPECT_EQ(TakeSnapshot(dir / "src"), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpecialEntry, ::testing::ValuesIn(kSpecialKinds),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// --- Permission denied, as an unprivileged user (the tests may run as root). ---

struct Denied {
    const char* label;
    // Makes the data below `dir`; returns the source to export.
    std::function<std::string(const TempDir&)> setUp;
    int status;
    std::string expectedDocument;  // for status 0
    // Relative to the folder: for status 1 the path of the error; for status 0 what is left out
    // with a warning, if anything.
    std::string errorPath;
    ExportError::Operation operation = ExportError::Operation::ReadSource;
    bool leftOutFolder = false;  // what is left out is a folder
};

std::vector<Denied> DeniedCases() {
    return {
        {"UnreadableTreeFile",
         [](const TempDir& dir) {
             WriteFile(dir / "d/tree.pkr", CrLf({"A"}));
             ::chmod((dir / "d/tree.pkr").c_str(), 0);
             return dir / "d/tree.pkr";
         },
         1, "", "d/tree.pkr"},
        {"UnreadableItemFile",
         [](const TempDir& dir) {
             WriteFile(dir / "d/A/Item.dat", ItemLine("a", "u", ""));
             ::chmod((dir / "d/A/Item.dat").c_str(), 0);
             return dir / "d";
         },
         1, "", "d/A/Item.dat"},
        {"UnreadableItemListFile",
         [](const TempDir& dir) {
             WriteFile(dir / "d/tree.pkr", CrLf({"A", "B"}));
             WriteFile(dir / "d/A.pli", "<NAME>a\r\n");
             WriteFile(dir / "d/B.pli", "<NAME>b\r\n");
             ::chmod((dir / "d/A.pli").c_str(), 0);
             return dir / "d/tree.pkr";
         },
         0, Golden().Folder(0, "A").Folder(0, "B").Item("b", "").bytes(), "d/A.pli"},
        {"UnlistableFolder",
         [](const TempDir& dir) {
             WriteFile(dir / "d/A/Item.dat", ItemLine("a", "u", ""));
             WriteFile(dir / "d/B/Item.dat", ItemLine("b", "u", ""));
             WriteFile(dir / "d/B/C/Item.dat", ItemLine("c", "u", ""));
             ::chmod((dir / "d/B").c_str(), 0);
             return dir / "d";
         },
         0, Golden().Folder(1, "A").Item("a", "u").bytes(), "d/B",
         ExportError::Operation::ReadSource, true},
        {"UnwritableDestinationFolder",
         [](const TempDir& dir) {
             WriteFile(dir / "d/A/Item.dat", ItemLine("a", "u", ""));
             ::chmod(dir.path().c_str(), 0555);  // not even for its owner
             return dir / "d";
         },
         1, "", "out.fk", ExportError::Operation::CreateDocument},
        {"ReadOnlyDocument",
         [](const TempDir& dir) {
             WriteFile(dir / "d/tree.pkr", CrLf({"A"}));
             WriteFile(dir / "out.fk", "keep me");
             ::chmod((dir / "out.fk").c_str(), 0444);
             return dir / "d/tree.pkr";
         },
         1, "", "out.fk", ExportError::Operation::CreateDocument},
    };
}

void PrintTo(const Denied& d, std::ostream* os) { *os << d.label; }

class PermissionDenied : public ::testing::TestWithParam<Denied> {};

TEST_P(PermissionDenied, GivesTheReadableDataOrAClearError) {
    const Denied& c = GetParam();
    TempDir dir;
    // The unprivileged user may enter the folder and write the document into it, unless the
    // case says otherwise.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string source = c.setUp(dir);
    for (const std::string& folder : {dir / "d", dir / "d/A"}) ::chmod(folder.c_str(), 0755);
    // A document that must stay is part of what must not change.
    const bool documentStays = c.label == std::string("ReadOnlyDocument");
    const auto snapshot = [&] {
        return documentStays ? TakeSnapshot(dir.path()) : TakeSnapshotBeside(dir.path(), "out.fk");
    };
    const auto before = snapshot();
    const std::string document = dir / "out.fk";
    const ProcessResult run = RunProgram(test::ProgramForEverybody(ProgramPath()),
                                         {source, document}, ProcessOptions{.unprivileged = true});
    ASSERT_FALSE(run.timedOut);
    if (c.status == 0) {
        ExpectExported(run, document, c.expectedDocument,
                       c.errorPath.empty() ? ""
                                           : UnreadableWarning(dir / c.errorPath, c.leftOutFolder,
                                                               fs::Error::System(EACCES)));
    } else {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(
            run.err,
            "エラー: " + DescribeExportError(ExportError(c.operation, dir / c.errorPath, EACCES)) +
                "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, PermissionDenied, ::testing::ValuesIn(DeniedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Links below the source are not followed, so no link makes a cycle. ---

TEST(LinkCycle, LinksBelowTheSourceAreNotFollowed) {
    TempDir dir;
    const std::string src = dir / "src";
    WriteFile(src + "/a/Item.dat", ItemLine("a", "u", ""));
    WriteFile(src + "/a/c/Item.dat", ItemLine("c", "u", ""));
    ASSERT_EQ(::symlink("..", (src + "/a/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (src + "/a/self").c_str()), 0);
    ASSERT_EQ(::symlink("../..", (src + "/a/c/back").c_str()), 0);
    ASSERT_EQ(::symlink("a", (src + "/b").c_str()), 0);  // a second a
    ASSERT_EQ(::symlink("x", (src + "/x").c_str()), 0);  // a link to itself
    const auto before = TakeSnapshot(src);
    ExpectExported(
        RunProgram(ProgramPath(), {src, dir / "out.fk"}, ProcessOptions{.timeoutSeconds = 30}),
        dir / "out.fk",
        Golden().Folder(1, "a").Item("a", "u").Folder(2, "c").Item("c", "u").bytes());
    EXPECT_EQ(TakeSnapshot(src), before);
}

// --- A tree deeper than one path can name. ---

// Builds `depth` nested folders below `base`, one openat at a time, and calls `at` with the
// descriptor of each folder and its depth. Returns the full path of the deepest.
std::string BuildDeep(const std::string& base, int depth, const std::string& name,
                      const std::function<void(int fd, int depth)>& at) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    for (int d = 1; d <= depth && fd >= 0; ++d) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        path += "/" + name;
        if (fd >= 0) at(fd, d);
    }
    if (fd >= 0) ::close(fd);
    return path;
}

void WriteAt(int folder, const char* name, const std::string& bytes) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Removes a tree of any depth, a folder at a time (paths would be too long).
void RemoveAt(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::vector<std::string> names;
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            }
            ::closedir(d);
        }
        for (const std::string& n : names) RemoveAt(fd, n.c_str());
        ::close(fd);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name, 0);
    }
}

class DeepTree : public ::testing::Test {
  protected:
    void TearDown() override {
        const int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        RemoveAt(fd, kName);
        ::close(fd);
    }
    // The folders of the chain at these depths below its top.
    std::vector<std::string> ChainFolders(const std::vector<int>& depths) const {
        std::vector<std::string> paths;
        for (const int depth : depths) {
            std::string path = dir_ / kName;
            for (int i = 0; i < depth; ++i) path += std::string("/") + kName;
            paths.push_back(path);
        }
        return paths;
    }
    static constexpr const char* kName = "folder_with_a_longish_name_0123456789";
    static constexpr int kDepth = 200;  // about 7,800 bytes of path
    TempDir dir_;
};

TEST_F(DeepTree, NewFormatExportsEveryLevel) {
    Golden expected;
    const std::string deepest = BuildDeep(dir_.path(), kDepth, kName, [&](int fd, int depth) {
        if (depth % 50 != 0) return;
        const std::string title = "\x90\x5B\x82\xB3" + std::to_string(depth);  // 深さ
        WriteAt(fd, "Item.dat", ItemLine(title, "u", ""));
        expected.Folder(depth - 1, kName).Item(title, "u");
    });
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    const auto before = TakeSnapshot(dir_ / kName);
    ExpectExported(RunProgram(ProgramPath(), {dir_ / kName, dir_ / "out.fk"}), dir_ / "out.fk",
                   expected.bytes(), WithoutItemsWarnings(ChainFolders({1, 50, 100, 150})));
    EXPECT_EQ(TakeSnapshot(dir_ / kName), before);
}

TEST_F(DeepTree, OldFormatReadsTheTreeAndItemListsAtTheBottom) {
    int bottom = -1;
    const std::string deepest = BuildDeep(dir_.path(), kDepth, kName, [&](int fd, int depth) {
        if (depth != kDepth) return;
        WriteAt(fd, "tree.pkr", CrLf({"A", " B"}));
        WriteAt(fd, "B.pli", CrLf({"<NAME>\x92\xEA", "<URL>http://deep/"}));  // 底
        bottom = depth;
    });
    ASSERT_EQ(bottom, kDepth);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    const auto before = TakeSnapshot(dir_ / kName);
    ExpectExported(RunProgram(ProgramPath(), {deepest + "/tree.pkr", dir_ / "out.fk"}),
                   dir_ / "out.fk",
                   Golden().Folder(0, "A").Folder(1, "B").Item("\x92\xEA", "http://deep/").bytes());
    const auto after = TakeSnapshot(dir_ / kName);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.size(), static_cast<std::size_t>(kDepth + 2));  // every folder was seen
}

// A tree deeper than the descriptors the program may hold: the walk keeps only a few open along
// its path and comes back up through "..", so every level is exported, also the folder beside
// the chain near its top that the walk comes back up to.
TEST_F(DeepTree, DeeperThanTheDescriptorLimitExportsEveryLevel) {
    Golden expected;
    BuildDeep(dir_.path(), kDepth, kName, [&](int fd, int depth) {
        if (depth % 50 == 0) {
            WriteAt(fd, "Item.dat", ItemLine("level" + std::to_string(depth), "u", ""));
            expected.Folder(depth - 1, kName).Item("level" + std::to_string(depth), "u");
        }
    });
    // The tree information folder's own page, which makes the folder given the tree (the
    // folders below it hold their pages deep down).
    test::WriteFile(dir_ / kName + "/Item.dat", ItemLine("root", "u", ""));
    // "zz" sorts after the chain's name: its block comes last.
    const int top = ::open((dir_ / kName + "/" + kName).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    ASSERT_EQ(::mkdirat(top, "zz", 0755), 0);
    const int beside = ::openat(top, "zz", O_RDONLY | O_DIRECTORY);
    WriteAt(beside, "Item.dat", ItemLine("beside", "u", ""));
    ::close(beside);
    ::close(top);
    expected.Folder(2, "zz").Item("beside", "u");

    // The sanitizer runtime needs descriptors of its own (its memory checks open a pipe): at a
    // limit the export reaches, it would report its own failure. The ordinary build runs them all.
    const std::vector<unsigned> limits =
        test::kAddressSanitizer ? std::vector<unsigned>{32} : std::vector<unsigned>{32, 10, 8};
    for (const unsigned limit : limits) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
        ExpectExported(RunProgram(ProgramPath(), {dir_ / kName, dir_ / "out.fk"},
                                  ProcessOptions{.maxOpenFiles = limit}),
                       dir_ / "out.fk", expected.bytes(),
                       WithoutItemsWarnings(ChainFolders({1, 50, 100, 150})));
    }
}

// Too few descriptors for a folder and the one below it: a failure to report, naming the folder,
// never a shorter document.
TEST_F(DeepTree, RunningOutOfDescriptorsIsAnErrorNotAShorterDocument) {
    if (test::kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (its memory checks "
                        "open a pipe), so at the limit it reports its own failure; the ordinary "
                        "build runs this case";
    }
    BuildDeep(dir_.path(), 64, kName, [&](int fd, int depth) {
        if (depth == 64) WriteAt(fd, "Item.dat", ItemLine("bottom", "u", ""));
    });
    WriteFile(dir_ / "out.fk", "old");
    const ProcessResult run = RunProgram(ProgramPath(), {dir_ / kName, dir_ / "out.fk"},
                                         ProcessOptions{.maxOpenFiles = 7});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(test::ReadFile(dir_ / "out.fk"), "old");
    // The folder it could not open, near the top of the tree, named in the program's own words.
    const std::string folder = dir_ / kName + "/" + kName + "/" + kName;
    EXPECT_EQ(run.err, "エラー: " +
                           DescribeExportError(ExportError(ExportError::Operation::ReadSourceFolder,
                                                           folder, EMFILE)) +
                           "\n");
}

// --- Hostile names and contents: not UTF-8, huge lines, no line end, NUL bytes. ---

struct Content {
    const char* label;
    std::function<void(const TempDir&)> setUp;  // makes "tree.pkr" (old) or "src" (new)
    bool oldFormat;
    std::function<std::string()> expected;
};

const std::string kBig(10 * 1024 * 1024, 'x');
const std::string kNuls(4096, '\0');

std::vector<Content> ContentCases() {
    return {
        {"NamesNotUtf8New",
         [](const TempDir& dir) {
             // A CP932 name as Windows unpacked it, a byte no table knows, and UTF-8.
             for (const char* name : {"\x83\x5C", "\xFF", "日本"}) {
                 WriteFile(dir / "src/" + name + "/Item.dat", ItemLine(name, "u", ""));
             }
         },
         false,
         [] {
             // By characters: ソ (U+30BD), 日 (U+65E5), 0xFF (U+F8F3).
             return Golden()
                 .Folder(1, "\x83\x5C")
                 .Item("\x83\x5C", "u")
                 .Folder(1, "\x93\xFA\x96\x7B")
                 .Item("日本", "u")
                 .Folder(1, "\xFF")
                 .Item("\xFF", "u")
                 .bytes();
         }},
        {"NamesNotUtf8Old",
         [](const TempDir& dir) {
             // ソフト in CP932, its item list stored under those bytes; and one stored in UTF-8.
             WriteFile(dir / "tree.pkr", "\x83\x5C\x83\x74\x83\x67\r\n \x93\xFA\x96\x7B\r\n");
             WriteFile(dir / "\x83\x5C\x83\x74\x83\x67.pli", "<NAME>\x95\x5C\r\n");
             WriteFile(dir / "日本.pli", "<NAME>n\r\n");
         },
         true,
         [] {
             return Golden()
                 .Folder(1, "\x83\x5C\x83\x74\x83\x67")
                 .Item("\x95\x5C", "")
                 .Folder(1, "\x93\xFA\x96\x7B")
                 .Item("n", "")
                 .bytes();
         }},
        {"TenMegabyteLines",
         [](const TempDir& dir) {
             WriteFile(dir / "tree.pkr", "A\r\n" + kBig + "\r\n");
             WriteFile(dir / "A.pli", "<NAME>" + kBig + "\r\n<URL>u\r\n<COMMENT>" + kBig);
         },
         true,
         [] { return Golden().Folder(0, "A").Item(kBig, "u", kBig).Folder(1, kBig).bytes(); }},
        {"TenMegabyteItemLine",
         [](const TempDir& dir) { WriteFile(dir / "src/A/Item.dat", ItemLine(kBig, "u", kBig)); },
         false, [] { return Golden().Folder(1, "A").Item(kBig, "u", kBig).bytes(); }},
        {"NoLineEnd",
         [](const TempDir& dir) {
             WriteFile(dir / "tree.pkr", " A");
             WriteFile(dir / "A.pli", "<NAME>t\r\n<URL>u");
         },
         true, [] { return Golden().Folder(1, "A").Item("t", "u").bytes(); }},
        {"NoLineEndNew", [](const TempDir& dir) { WriteFile(dir / "src/A/Item.dat", "t\tu"); },
         false, [] { return Golden().Folder(1, "A").Item("t", "u").bytes(); }},
        {"NulBytes",
         [](const TempDir& dir) {
             WriteFile(dir / "tree.pkr", kNuls);
             WriteFile(dir / "src/A/Item.dat", kNuls);
         },
         true, [] { return Golden().Folder(1, kNuls).bytes(); }},
        {"NulBytesNew", [](const TempDir& dir) { WriteFile(dir / "src/A/Item.dat", kNuls); }, false,
         [] { return Golden().Folder(1, "A").Item(kNuls, "").bytes(); }},
        {"NulInATreeLineNamesNoFile",
         [](const TempDir& dir) {
             // The name "A\0" names no file; above all not "A", nor the tree file itself.
             WriteFile(dir / "tree.pkr", std::string("A\0\r\ntree.pkr\0\r\n", 15));
             WriteFile(dir / "A", "<NAME>wrong\r\n");
         },
         true,
         [] {
             return Golden()
                 .Folder(1, std::string("A\0", 2))
                 .Folder(1, std::string("tree.pkr\0", 9))
                 .bytes();
         }},
    };
}

void PrintTo(const Content& c, std::ostream* os) { *os << c.label; }

class HostileContent : public ::testing::TestWithParam<Content> {};

TEST_P(HostileContent, GivesTheRightDocument) {
    const Content& c = GetParam();
    TempDir dir;
    c.setUp(dir);
    const auto before = TakeSnapshotBeside(dir.path(), "out.fk");
    const std::string document = dir / "out.fk";
    ExpectExported(
        RunProgram(ProgramPath(), {c.oldFormat ? dir / "tree.pkr" : dir / "src", document}),
        document, c.expected());
    EXPECT_EQ(TakeSnapshotBeside(dir.path(), "out.fk"), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileContent, ::testing::ValuesIn(ContentCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A failure message names a path that is not UTF-8 in readable UTF-8.
TEST(HostileNames, AnErrorAboutACp932PathIsReadable) {
    TempDir dir;
    WriteFile(dir / "tree.pkr", CrLf({"A"}));
    const ProcessResult run =
        RunProgram(ProgramPath(), {dir / "tree.pkr", dir / "\x83\x5C\x83\x74\x83\x67/out.fk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(cp932::IsValidUtf8(run.err)) << run.err;
    EXPECT_NE(run.err.find("ソフト/out.fk"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace piko
