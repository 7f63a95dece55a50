// The document writer: the document's syntax, and a destination that is replaced only by a
// complete document.
#include "document_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export_error.h"
#include "golden.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The names in a folder: a replacement must leave no temporary file behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(DocumentWriter, BlocksAreWrittenAsTheyCame) {
    TempDir dir;
    const std::string doc = dir / "out.fk";
    DocumentWriter writer(doc);
    writer.StartDocument();
    writer.AppendFolderBlock(0, "A");
    writer.AppendFolderBlock(12, "Name with = [brackets] \"quotes\"\tand TAB ");
    writer.AppendFolderBlock(40000, "\x95\x5C");
    writer.WriteItem({"t", "u", ""});
    writer.WriteItem({" a \"b\" ", "", "say \"hi\""});
    writer.Commit();
    EXPECT_EQ(writer.folders(), 3u);
    EXPECT_EQ(writer.pages(), 2u);
    EXPECT_EQ(ReadFile(doc), CrLf({"# Fennick Document 1",
                                   "",  //
                                   "[Folder]",
                                   "Level=0",
                                   "Name=A",
                                   "",  //
                                   "[Folder]",
                                   "Level=12",  //
                                   "Name=Name with = [brackets] \"quotes\"\tand TAB ",
                                   "",  //
                                   "[Folder]",
                                   "Level=40000",
                                   "Name=\x95\x5C",
                                   "",  //
                                   "[Item]",
                                   "Title=t",
                                   "URL=u",
                                   "",  //
                                   "[Item]",
                                   "Title= a \"b\" ",
                                   "URL=",  //
                                   "Memo=\"say \"hi\"\"",
                                   ""}));
}

TEST(DocumentWriter, HeaderAloneAndManyItemsAcrossTheBuffer) {
    TempDir dir;
    {
        DocumentWriter writer(dir / "empty.fk");
        writer.StartDocument();
        writer.Commit();
    }
    EXPECT_EQ(ReadFile(dir / "empty.fk"), test::kHeaderOnly);

    test::Golden expected;
    DocumentWriter writer(dir / "many.fk");
    writer.StartDocument();
    for (int i = 0; i < 30000; ++i) {
        const std::string n = std::to_string(i);
        const std::string memo = i % 3 == 0 ? "" : "memo " + n;
        const std::string address = "http://example.com/" + n;
        writer.WriteItem({n, address, memo});
        expected.Item(n, address, memo);
    }
    writer.Commit();
    EXPECT_EQ(ReadFile(dir / "many.fk"), expected.bytes());
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"empty.fk", "many.fk"}));
}

// Until the commit, the destination is as it was; a writer that is not committed leaves it so,
// and leaves nothing else in its folder.
TEST(DocumentWriter, TheOldDocumentStaysUntilTheCommitAndAfterAnyFailure) {
    TempDir dir;
    const std::string doc = dir / "out.fk";
    const std::string old = std::string(200000, 'z') + "\r\n";
    WriteFile(doc, old);
    {
        DocumentWriter writer(doc);
        writer.StartDocument();
        for (int i = 0; i < 20000; ++i) writer.WriteItem({"t", "u", "m"});
        EXPECT_EQ(ReadFile(doc), old);
    }
    EXPECT_EQ(ReadFile(doc), old);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.fk"});

    {
        DocumentWriter writer(doc);
        writer.StartDocument();
        writer.Commit();
    }
    EXPECT_EQ(ReadFile(doc), test::kHeaderOnly);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.fk"});
}

TEST(DocumentWriter, PermissionsOfAnExistingDocumentAreKeptANewOneTakesTheUmask) {
    TempDir dir;
    WriteFile(dir / "kept.fk", "old");
    ::chmod((dir / "kept.fk").c_str(), 0640);
    const mode_t mask = ::umask(022);
    for (const char* name : {"kept.fk", "new.fk"}) {
        DocumentWriter writer(dir / name);
        writer.StartDocument();
        writer.Commit();
    }
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir / "kept.fk"), 0640u);
    EXPECT_EQ(ModeOf(dir / "new.fk"), 0644u);
}

// A link stays a link: its target receives the document. Other hard links to the old document
// keep the old one.
TEST(DocumentWriter, LinksToTheDestination) {
    TempDir dir;
    test::MakeFolders(dir / "real");
    WriteFile(dir / "real/target.fk", "old");
    ASSERT_EQ(::symlink("real/target.fk", (dir / "link.fk").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "link.fk").c_str(), (dir / "link2.fk").c_str()), 0);
    ASSERT_EQ(::link((dir / "real/target.fk").c_str(), (dir / "hard.fk").c_str()), 0);
    {
        DocumentWriter writer(dir / "link2.fk");
        writer.StartDocument();
        writer.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link2.fk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir / "link.fk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "real/target.fk"), test::kHeaderOnly);
    EXPECT_EQ(ReadFile(dir / "hard.fk"), "old");

    // A link to nothing yet: the file it names is made.
    ASSERT_EQ(::symlink("real/later.fk", (dir / "dangling.fk").c_str()), 0);
    {
        DocumentWriter writer(dir / "dangling.fk");
        writer.StartDocument();
        writer.Commit();
    }
    EXPECT_EQ(ReadFile(dir / "real/later.fk"), test::kHeaderOnly);
}

// What is not a regular file is written as it is: it cannot be replaced.
TEST(DocumentWriter, DevicesAndPipesAreWrittenDirectly) {
    {
        DocumentWriter writer("/dev/null");
        writer.StartDocument();
        writer.AppendFolderBlock(1, "A");
        writer.Commit();
    }
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
        ::close(fd);
    });
    // The writer opens the FIFO without waiting: it must find its reader there. The probe that
    // finds the reader stays open until the writer has its own end: closed earlier, it would be
    // the last writer, and the reader would take its close for the end of the data.
    int probe = -1;
    for (int i = 0; i < 500 && probe < 0; ++i) {
        probe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (probe < 0) ::usleep(10000);
    }
    {
        DocumentWriter writer(fifo);
        if (probe >= 0) ::close(probe);
        writer.StartDocument();
        writer.Commit();
    }
    reader.join();
    EXPECT_EQ(received, test::kHeaderOnly);
}

struct WriteFailure {
    const char* name;
    std::string (*path)(const TempDir&);
    ExportError::Operation operation;
    int expectedErrno;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class DocumentWriterFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(DocumentWriterFailures, RaiseWithTheDestinationAndTheReason) {
    TempDir dir;
    test::MakeFolders(dir / "a folder");
    const std::string path = GetParam().path(dir);
    try {
        DocumentWriter writer(path);
        writer.StartDocument();
        writer.AppendFolderBlock(1, "A");
        writer.Commit();
        ADD_FAILURE() << "no ExportError for " << path;
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), GetParam().operation) << error.what();
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.errorNumber(), GetParam().expectedErrno) << error.what();
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a folder"});
}

using Op = ExportError::Operation;
INSTANTIATE_TEST_SUITE_P(
    Destinations, DocumentWriterFailures,
    ::testing::Values(
        WriteFailure{"MissingFolder", [](const TempDir& d) { return d / "nofolder/out.fk"; },
                     Op::CreateDocument, ENOENT},
        WriteFailure{"FolderOfThatName", [](const TempDir& d) { return d / "a folder"; },
                     Op::CreateDocument, EISDIR},
        WriteFailure{"EmptyPath", [](const TempDir&) { return std::string(); }, Op::CreateDocument,
                     ENOENT},
        WriteFailure{"DiskFull", [](const TempDir&) { return std::string("/dev/full"); },
                     Op::AppendDocument, ENOSPC}),
    [](const auto& info) { return std::string(info.param.name); });

// Without write rights (as an unprivileged user): a read-only document is refused and stays as
// it was; a folder that takes no new file refuses a new document, but a writable document in it
// is rewritten in place, the only way left.
TEST(DocumentWriterFailures, RightsAreNeverGotRoundByReplacing) {
    TempDir dir;
    test::MakeReachableByAll(dir.path());
    ::chmod(dir.path().c_str(), 0777);
    WriteFile(dir / "read-only.fk", "old");
    ::chmod((dir / "read-only.fk").c_str(), 0444);
    test::MakeFolders(dir / "locked");
    WriteFile(dir / "locked/writable.fk", "old");
    ::chmod((dir / "locked/writable.fk").c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);
    struct Case {
        std::string path;
        int expected;  // 0 written; otherwise the error number
    };
    const std::vector<Case> cases{{dir / "read-only.fk", EACCES},
                                  {dir / "locked/new.fk", EACCES},
                                  {dir / "locked/writable.fk", 0}};
    for (const Case& c : cases) {
        const int status = test::RunUnprivileged([&] {
            try {
                DocumentWriter writer(c.path);
                writer.StartDocument();
                writer.Commit();
            } catch (const ExportError& error) {
                return error.operation() == Op::CreateDocument && error.errorNumber() == c.expected
                           ? 0
                           : 2;
            }
            return c.expected == 0 ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.path << " (1: written, 2: wrong error)";
    }
    EXPECT_EQ(ReadFile(dir / "read-only.fk"), "old");
    EXPECT_EQ(ReadFile(dir / "locked/writable.fk"), test::kHeaderOnly);
    EXPECT_EQ(Names(dir / "locked"), std::vector<std::string>{"writable.fk"});
}

}  // namespace
}  // namespace piko
