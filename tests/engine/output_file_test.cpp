// The document's file: each way of writing a destination, what it keeps of the old document
// (its bytes until the commit, its owner, permissions, ACLs and extended attributes after it),
// and what it leaves behind (nothing).
//
// On Windows the cases that need no POSIX system run too (tests/windows has those of Windows).
#include "output_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document_writer.h"
#include "export_error.h"
#include "export_run.h"
#include "golden.h"
#include "test_support.h"

namespace piko {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Op = ExportError::Operation;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

fs::Identity IdentityOf(const std::string& path) {
    const struct stat st = StatOf(path);
    return {st.st_dev, st.st_ino};
}
#endif

// One folder block per folder, `folders` of them: about 40 bytes each.
std::string Document(int folders) {
    test::Golden golden;
    for (int i = 0; i < folders; ++i) golden.Folder(1, "F" + std::to_string(i));
    return golden.bytes();
}

// Writes Document(folders) into the file; commits it when asked.
void Fill(OutputFile& file, int folders) {
    DocumentWriter writer(file);
    writer.StartDocument();
    for (int i = 0; i < folders; ++i) writer.AppendFolderBlock(1, "F" + std::to_string(i));
    writer.Flush();
}

OutputMode WriteDocument(const std::string& path, int folders = 1) {
    OutputFile file(path);
    Fill(file, folders);
    file.Commit();
    return file.mode();
}

TEST(OutputFile, NewAndReplacedDocumentsAppearOnlyWhenCommitted) {
    TempDir dir;
    const std::string fresh = dir / "new.fk";
    const std::string kept = dir / "kept.fk";
    const std::string old(200000, 'z');
    WriteFile(kept, old);
    for (const std::string& path : {fresh, kept}) {
        SCOPED_TRACE(path);
        OutputFile file(path);
        EXPECT_EQ(file.mode(), OutputMode::Replace);
        Fill(file, 5000);  // far more than one buffer
        const std::vector<std::string> names = Names(dir.path());
#ifdef _WIN32
        // Windows has no unnamed files: the new document is a file of a fresh name meanwhile,
        // marked to go with its handle.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(names[0].starts_with(".piko2fennick-")) << names[0];
        EXPECT_EQ(names[1], "kept.fk");
#else
        EXPECT_EQ(names, std::vector<std::string>{"kept.fk"});
#endif
    }
    EXPECT_EQ(ReadFile(kept), old);

#ifndef _WIN32
    const mode_t mask = ::umask(022);
    ::chmod(kept.c_str(), 0640);
#endif
    for (const std::string& path : {fresh, kept}) WriteDocument(path, 5000);
#ifndef _WIN32
    ::umask(mask);
    EXPECT_EQ(StatOf(kept).st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0644u);
#endif
    EXPECT_EQ(ReadFile(fresh), Document(5000));
    EXPECT_EQ(ReadFile(kept), Document(5000));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"kept.fk", "new.fk"}));
}

// Every name the folder takes works: the temporary name is short and does not grow with it.
TEST(OutputFile, TheLongestNamesWork) {
    TempDir dir;
    for (const std::size_t length : {242u, 255u}) {
        const std::string path = dir / std::string(length - 3, 'n') + ".fk";
        EXPECT_EQ(WriteDocument(path), OutputMode::Replace) << length;
        EXPECT_EQ(WriteDocument(path, 2), OutputMode::Replace) << length;
        EXPECT_EQ(ReadFile(path), Document(2)) << length;
    }
    EXPECT_EQ(Names(dir.path()).size(), 2u);
}

#ifndef _WIN32
// The kernel follows the links: a link stays a link and the file it leads to is replaced; other
// hard links keep the old document. A link to nothing yet makes the file it names, and only
// when the document is committed.
TEST(OutputFile, LinksToTheDestination) {
    TempDir dir;
    WriteFile(dir / "real/target.fk", "old");
    ASSERT_EQ(::symlink("real/target.fk", (dir / "link.fk").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "link.fk").c_str(), (dir / "link2.fk").c_str()), 0);
    ASSERT_EQ(::link((dir / "real/target.fk").c_str(), (dir / "hard.fk").c_str()), 0);
    EXPECT_EQ(WriteDocument(dir / "link2.fk"), OutputMode::Replace);
    struct stat st {};
    for (const char* link : {"link.fk", "link2.fk"}) {
        ASSERT_EQ(::lstat((dir / link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(ReadFile(dir / "real/target.fk"), Document(1));
    EXPECT_EQ(ReadFile(dir / "hard.fk"), "old");
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"target.fk"});

    ASSERT_EQ(::symlink("real/later.fk", (dir / "dangling.fk").c_str()), 0);
    { OutputFile uncommitted(dir / "dangling.fk"); }
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"target.fk"});
    WriteDocument(dir / "dangling.fk");
    EXPECT_EQ(ReadFile(dir / "real/later.fk"), Document(1));

    ASSERT_EQ(::symlink("loop.fk", (dir / "loop.fk").c_str()), 0);
    try {
        OutputFile looped(dir / "loop.fk");
        ADD_FAILURE() << "a link that leads to itself was opened";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.errorNumber(), ELOOP);
    }
}

// /dev/fd/N and /proc/self/fd/N are the file the descriptor has open: nothing is truncated, the
// file is recognised as the document (a source that is it is refused), and it is replaced like
// any other. A file that has no name any more is rewritten from a copy.
TEST(OutputFile, DescriptorPathsAreTheFileTheyLeadTo) {
    TempDir dir;
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string document = dir / "doc.fk";
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        WriteFile(document, "old");
        const fs::UniqueFd fd(::open(document.c_str(), O_RDONLY | O_CLOEXEC));
        {
            OutputFile file(prefix + std::to_string(fd.get()));
            EXPECT_EQ(file.mode(), OutputMode::Replace);
            EXPECT_TRUE(file.IsDocument(IdentityOf(document)));
            Fill(file, 3);
            EXPECT_EQ(ReadFile(document), "old");
            file.Commit();
        }
        EXPECT_EQ(ReadFile(document), Document(3));
    }
    WriteFile(document, "old");
    const fs::UniqueFd fd(::open(document.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::unlink(document.c_str()), 0);
    EXPECT_EQ(WriteDocument("/dev/fd/" + std::to_string(fd.get()), 3), OutputMode::Rewrite);
    std::string content(4096, '\0');
    content.resize(static_cast<std::size_t>(::pread(fd.get(), content.data(), content.size(), 0)));
    EXPECT_EQ(content, Document(3));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tmp"});
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

// ACL entries, in the kernel's order: (tag, permissions, id).
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};

std::string AclValue(const std::vector<AclEntry>& entries) {
    std::string value(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(value.data(), &version, 4);
    for (const AclEntry& entry : entries) {
        char raw[8];
        std::memcpy(raw, &entry.tag, 2);
        std::memcpy(raw + 2, &entry.permissions, 2);
        std::memcpy(raw + 4, &entry.id, 4);
        value.append(raw, 8);
    }
    return value;
}

constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr std::uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

std::optional<std::string> Attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// As `cp -a` keeps them: the owner and group, the permission bits, the ACL (whose mask is the
// group bits of the mode: the owning group keeps its own, narrower rights) and the extended
// attributes. A default ACL of the folder gives a replaced document nothing it did not have.
TEST(OutputFile, AReplacedDocumentKeepsItsOwnerPermissionsAclAndAttributes) {
    TempDir dir;
    const std::string document = dir / "doc.fk";
    WriteFile(document, "old");
    // The owning group may only read; the mask (the mode's group bits) lets a named user write.
    const std::string acl = AclValue({{kUserObj, 6, kNoId},
                                      {kUser, 6, 4242},
                                      {kGroupObj, 4, kNoId},
                                      {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
    if (::setxattr(document.c_str(), kAccessAcl, acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the file system of " << dir.path()
                     << " takes no ACL here: " << std::strerror(errno);
    }
    if (::setxattr(document.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "the file system of " << dir.path()
                     << " takes no user attributes here: " << std::strerror(errno);
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(document.c_str(), 4242, 4343), 0);
    }
    const struct stat before = StatOf(document);
    ASSERT_EQ(before.st_mode & 07777, 0660u);

    EXPECT_EQ(WriteDocument(document), OutputMode::Replace);
    const struct stat after = StatOf(document);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Attribute(document, kAccessAcl), acl);
    EXPECT_EQ(Attribute(document, "user.note"), "kept");

    // A folder whose default ACL would give new files a mask of rwx, and an old document
    // without an ACL.
    const std::string plain = dir / "shared/plain.fk";
    WriteFile(plain, "old");
    ::chmod(plain.c_str(), 0640);
    const std::string inherited = AclValue({{kUserObj, 7, kNoId},
                                            {kUser, 7, 4242},
                                            {kGroupObj, 7, kNoId},
                                            {kMask, 7, kNoId},
                                            {kOther, 7, kNoId}});
    ASSERT_EQ(
        ::setxattr((dir / "shared").c_str(), kDefaultAcl, inherited.data(), inherited.size(), 0),
        0);
    EXPECT_EQ(WriteDocument(plain), OutputMode::Replace);
    EXPECT_EQ(StatOf(plain).st_mode & 07777, 0640u);
    EXPECT_EQ(Attribute(plain, kAccessAcl), std::nullopt);
}

#endif

struct WriteFailure {
    const char* name;
    std::string (*path)(const TempDir&);
    Op operation;
    int expectedErrno;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class OutputFileFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(OutputFileFailures, RaiseWithTheDestinationAndTheReasonAndLeaveNothing) {
    TempDir dir;
    test::MakeFolders(dir / "a folder");
    const std::string path = GetParam().path(dir);
    try {
        WriteDocument(path);
        ADD_FAILURE() << "no ExportError for " << path;
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), GetParam().operation) << error.what();
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.errorNumber(), GetParam().expectedErrno) << error.what();
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a folder"});
}

const WriteFailure kWriteFailures[] = {
    {"MissingFolder", [](const TempDir& d) { return d / "nofolder/out.fk"; }, Op::CreateDocument,
     ENOENT},
    {"FolderOfThatName", [](const TempDir& d) { return d / "a folder"; }, Op::CreateDocument,
     EISDIR},
    {"NameEndingInSlash", [](const TempDir& d) { return d / "new.fk/"; }, Op::CreateDocument,
     EISDIR},
    {"EmptyPath", [](const TempDir&) { return std::string(); }, Op::CreateDocument, ENOENT},
#ifdef _WIN32
    {"NameEndingInBackslash", [](const TempDir& d) { return d / "new.fk\\"; }, Op::CreateDocument,
     EISDIR},
#else
    {"DiskFull", [](const TempDir&) { return std::string("/dev/full"); }, Op::AppendDocument,
     ENOSPC},
#endif
};

INSTANTIATE_TEST_SUITE_P(Destinations, OutputFileFailures, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Without write rights (as an unprivileged user): a read-only document is refused, and so is a
// new document in a folder that takes no new file; nothing changes.
TEST(OutputFileFailures, RightsAreNeverGotRoundByReplacing) {
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    ::chmod(dir.path().c_str(), 0777);
    WriteFile(dir / "read-only.fk", "old");
    ::chmod((dir / "read-only.fk").c_str(), 0444);
    test::MakeFolders(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    for (const std::string& path : {dir / "read-only.fk", dir / "locked/new.fk"}) {
        const int status = test::RunUnprivileged([&] {
            try {
                OutputFile file(path);
            } catch (const ExportError& error) {
                return error.operation() == Op::CreateDocument && error.errorNumber() == EACCES ? 0
                                                                                                : 2;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << path << " (1: opened, 2: wrong error)";
    }
    EXPECT_EQ(ReadFile(dir / "read-only.fk"), "old");
    EXPECT_EQ(Names(dir / "locked"), std::vector<std::string>{});
}

// A FIFO or device is written as it is; a FIFO that nothing reads fails at once.
TEST(OutputFile, DevicesAndPipesAreWrittenDirectly) {
    EXPECT_EQ(WriteDocument("/dev/null"), OutputMode::Direct);
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        OutputFile unread(fifo);
        ADD_FAILURE() << "a FIFO without a reader was opened";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.errorNumber(), ENXIO);
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteDocument(fifo, 3), OutputMode::Direct);
    std::string received(4096, '\0');
    received.resize(static_cast<std::size_t>(::read(reader, received.data(), received.size())));
    ::close(reader);
    EXPECT_EQ(received, Document(3));
}

// A pipe whose reader never reads: the write waits, and ends as soon as a stop is asked for.
TEST(OutputFile, AWriteThatWaitsForAPipeEndsOnAStop) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct LaterStop : ExportObserver {
        bool StopRequested() override { return stop.load(); }
        std::atomic<bool> stop{false};
    } observer;
    ExportRun run(&observer);
    OutputFile file("/proc/self/fd/" + std::to_string(ends[1]), &run);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        observer.stop.store(true);
    });
    EXPECT_THROW(file.Write(std::string(4 << 20, 'x')), ExportCancelled);
    stopper.join();
    ::close(ends[0]);
    ::close(ends[1]);
}

// The seam's state for the next case: the first export to reach the rewrite waits there until
// a second one waits for it, or gives up after a while.
std::atomic<bool> firstRewriting{false};
std::atomic<bool> secondWaited{false};

// Two exports writing copies over one document at once take turns: the second waits until the
// first has written its copy, then writes its own, so the document is one of them, whole.
TEST(OutputFile, TwoRewritesOfOneDocumentTakeTurns) {
    TempDir dir;
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string document = dir / "doc.fk";
    WriteFile(document, "old");
    // A file without a name is always rewritten; each export opens it anew, as two programs do.
    const fs::UniqueFd fd(::open(document.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::unlink(document.c_str()), 0);
    const std::string path = "/dev/fd/" + std::to_string(fd.get());
    firstRewriting = false;
    secondWaited = false;
    commit_seam::SetHook([](CommitStep step) {
        if (step == CommitStep::Waiting) secondWaited = true;
        if (step != CommitStep::Rewriting || firstRewriting.exchange(true)) return;
        for (int i = 0; i < 500 && !secondWaited; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    OutputFile first(path);
    OutputFile second(path);
    ASSERT_EQ(first.mode(), OutputMode::Rewrite);
    ASSERT_EQ(second.mode(), OutputMode::Rewrite);
    Fill(first, 5000);
    Fill(second, 3);
    std::thread firstCommit([&] { first.Commit(); });
    while (!firstRewriting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second.Commit();
    firstCommit.join();
    commit_seam::SetHook(nullptr);
    EXPECT_TRUE(secondWaited) << "the second export did not wait for the first";
    std::string content(1 << 20, '\0');
    content.resize(static_cast<std::size_t>(::pread(fd.get(), content.data(), content.size(), 0)));
    EXPECT_EQ(content, Document(3));
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

// The seam's limit for the next case: set once the rewrite has begun.
rlim_t limitAtRewrite = 0;

// A folder that takes no new file, with a writable document in it (as an unprivileged user):
// the document is rewritten from a complete copy in the temporary folder. Until the commit it is
// as it was; a rewrite that fails part of the way keeps the copy and names it.
TEST(OutputFile, ADocumentInAFolderThatTakesNoNewFileIsRewrittenFromACopy) {
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    const std::string copies = dir / "tmp";
    const std::string document = dir / "locked/doc.fk";
    const std::string old(100000, 'o');
    WriteFile(document, old);
    ::chmod(document.c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);
    const test::TemporaryFolderFor temporary(copies);

    // 1: not Rewrite, 2: the old document changed before the commit, 3: wrong error.
    EXPECT_EQ(test::RunUnprivileged([&] {
                  OutputFile file(document);
                  if (file.mode() != OutputMode::Rewrite) return 1;
                  Fill(file, 10000);
                  return ReadFile(document) == old ? 0 : 2;
              }),
              0);
    EXPECT_EQ(ReadFile(document), old);
    EXPECT_EQ(Names(copies), std::vector<std::string>{});

    ::chmod(document.c_str(), 0660);
    const std::string acl = AclValue({{kUserObj, 6, kNoId},
                                      {kUser, 6, test::kUnprivilegedId},
                                      {kGroupObj, 6, kNoId},
                                      {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
    const bool withAcl = ::setxattr(document.c_str(), kAccessAcl, acl.data(), acl.size(), 0) == 0;
    if (!withAcl) ::chmod(document.c_str(), 0666);
    const struct stat before = StatOf(document);
    EXPECT_EQ(test::RunUnprivileged([&] {
                  WriteDocument(document, 10000);
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadFile(document), Document(10000));
    EXPECT_EQ(StatOf(document).st_ino, before.st_ino);
    EXPECT_EQ(StatOf(document).st_mode, before.st_mode);
    if (withAcl) {
        EXPECT_EQ(Attribute(document, kAccessAcl), acl);
    }
    EXPECT_EQ(Names(dir / "locked"), std::vector<std::string>{"doc.fk"});
    EXPECT_EQ(Names(copies), std::vector<std::string>{});

    // A file size limit that comes once the rewrite has begun: the document is incomplete, and
    // the complete copy is kept and named.
    limitAtRewrite = 8192;
    commit_seam::SetHook([](CommitStep step) {
        if (step != CommitStep::Rewriting) return;
        const rlimit limit{limitAtRewrite, limitAtRewrite};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(test::RunUnprivileged([&] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  try {
                      WriteDocument(document, 20000);
                  } catch (const ExportError& error) {
                      if (error.operation() != Op::RewriteIncomplete) return 3;
                      if (error.errorNumber() != EFBIG || error.path() != document) return 3;
                      return error.keptCopy().starts_with(copies + "/piko2fennick-") ? 0 : 3;
                  }
                  return 1;
              }),
              0);
    commit_seam::SetHook(nullptr);
    const std::vector<std::string> kept = Names(copies);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(".fk")) << kept[0];
    EXPECT_EQ(ReadFile(copies + "/" + kept[0]), Document(20000));
    EXPECT_NE(ReadFile(document), Document(20000));
    EXPECT_EQ(StatOf(copies + "/" + kept[0]).st_mode & 0077, 0u) << "the copy is not private";
}

// The cases that refuse only a rename, found before anything is written: a sticky folder of
// another user, and a file mounted on its own. Both need root to be made.
TEST(OutputFile, ADestinationThatCannotBeRenamedOverIsRewritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's sticky folder needs root";
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string sticky = dir / "sticky";
    test::MakeFolders(sticky);
    ::chmod(sticky.c_str(), 01777);
    const std::string document = sticky + "/doc.fk";
    WriteFile(document, "old");
    ::chmod(document.c_str(), 0666);
    EXPECT_EQ(test::RunUnprivileged(
                  [&] { return WriteDocument(document, 2) == OutputMode::Rewrite ? 0 : 1; }),
              0);
    EXPECT_EQ(ReadFile(document), Document(2));
    EXPECT_EQ(StatOf(document).st_uid, 0u);
    EXPECT_EQ(Names(sticky), std::vector<std::string>{"doc.fk"});

    // Another user's document in a shared folder: a new file could not be given its owner.
    const std::string shared = dir / "shared";
    test::MakeFolders(shared);
    ::chmod(shared.c_str(), 0777);
    WriteFile(shared + "/doc.fk", "old");
    ::chmod((shared + "/doc.fk").c_str(), 0666);
    EXPECT_EQ(test::RunUnprivileged([&] {
                  return WriteDocument(shared + "/doc.fk", 2) == OutputMode::Rewrite ? 0 : 1;
              }),
              0);
    EXPECT_EQ(ReadFile(shared + "/doc.fk"), Document(2));
    EXPECT_EQ(StatOf(shared + "/doc.fk").st_uid, 0u);
    EXPECT_EQ(Names(shared), std::vector<std::string>{"doc.fk"});

    // A folder that only grows takes a new file but no rename over an old one.
    const std::string growing = dir / "growing";
    WriteFile(growing + "/doc.fk", "old");
    const fs::UniqueFd growingFd(::open(growing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(growingFd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_APPEND_FL;
        if (::ioctl(growingFd.get(), FS_IOC_SETFLAGS, &flags) == 0) {
            const OutputMode mode = WriteDocument(growing + "/doc.fk", 2);
            flags &= ~FS_APPEND_FL;
            ::ioctl(growingFd.get(), FS_IOC_SETFLAGS, &flags);
            EXPECT_EQ(mode, OutputMode::Rewrite);
            EXPECT_EQ(ReadFile(growing + "/doc.fk"), Document(2));
            EXPECT_EQ(Names(growing), std::vector<std::string>{"doc.fk"});
        }
    }

    const std::string mounted = dir / "mounted.fk";
    WriteFile(mounted, "old");
    WriteFile(dir / "elsewhere.fk", "other");
    if (::mount((dir / "elsewhere.fk").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a file cannot be bind-mounted here: " << std::strerror(errno);
    }
    const OutputMode mode = WriteDocument(mounted, 2);
    const std::string through = ReadFile(mounted);
    ::umount2(mounted.c_str(), MNT_DETACH);
    EXPECT_EQ(mode, OutputMode::Rewrite);
    EXPECT_EQ(through, Document(2));
    EXPECT_EQ(ReadFile(dir / "elsewhere.fk"), Document(2));
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

// A rewritten destination on a disk that cannot hold the new document: the room is asked for
// before a byte changes, so the old document stays whole and the copy goes.
TEST(OutputFile, ARewriteWithoutRoomKeepsTheOldDocument) {
    TempDir dir;
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string small = dir / "small";
    test::MakeFolders(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    const std::string document = small + "/doc.fk";
    const std::string old(8192, 'o');
    WriteFile(document, old);
    const bool bound = ::mount(document.c_str(), document.c_str(), nullptr, MS_BIND, nullptr) == 0;
    std::optional<OutputMode> mode;
    std::optional<ExportError> failure;
    if (bound) {
        try {
            OutputFile file(document);
            mode = file.mode();
            Fill(file, 5000);  // about 200 KB
            file.Commit();
        } catch (const ExportError& error) {
            failure = error;
        }
    }
    const std::string after = ReadFile(document);
    if (bound) ::umount2(document.c_str(), MNT_DETACH);
    ::umount2(small.c_str(), MNT_DETACH);
    if (!bound) GTEST_SKIP() << "a file cannot be bind-mounted here";
    EXPECT_EQ(mode, OutputMode::Rewrite);
    ASSERT_TRUE(failure) << "no error";
    EXPECT_EQ(failure->operation(), Op::AppendDocument) << failure->what();
    EXPECT_EQ(failure->errorNumber(), ENOSPC);
    EXPECT_EQ(after, old);
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

// A link that another user planted in a sticky folder is not followed for root: the kernel's
// protection applies because the kernel follows the link.
TEST(OutputFile, APlantedLinkInAStickyFolderIsRefusedByTheKernel) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    std::string setting = "0";
    try {
        setting = ReadFile("/proc/sys/fs/protected_symlinks");
    } catch (const std::exception&) {
    }
    if (setting.rfind('1', 0) != 0) {
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine; the kernel protects no "
                        "link to check";
    }
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    ::chmod(dir.path().c_str(), 01777);
    WriteFile(dir / "precious", "root's");
    const std::string planted = dir / "doc.fk";
    ASSERT_EQ(::symlink((dir / "precious").c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
    try {
        WriteDocument(planted);
        ADD_FAILURE() << "the planted link was followed";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), Op::CreateDocument);
        EXPECT_EQ(error.errorNumber(), EACCES);
    }
    EXPECT_EQ(ReadFile(dir / "precious"), "root's");
}

#endif

}  // namespace
}  // namespace piko
