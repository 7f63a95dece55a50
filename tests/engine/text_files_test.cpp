// Text files: the line reader, the file probes and the tree document writer, on real files. The
// probes' cases here are Linux's (FIFOs, sockets, links, permissions); Windows has its own
// (tests/windows/door_test.cpp).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "export_error.h"
#include "file_probes.h"
#include "golden.h"
#include "line_reader.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The boundary tests below place their line ends by this value, so it has to agree with the
// reader's own. The hook test, which expects a stopped reading to have taken exactly 3 * kBlock
// bytes, fails if the two part.
constexpr std::size_t kBlock = 256 * 1024;  // the reader's block size

// AtEnd is asked before each ReadLine, which is why an empty file gives no lines instead of one
// empty line. Each line is stored as a string of its own before the next one is read.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    LineReader reader(path);
    while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
    reader.Close();
    return lines;
}

// The reading rule stated the simplest way, one byte at a time: CR LF or a lone CR ends a line,
// a lone LF is data, no empty line after a final line end.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    // True while bytes have been taken since the last line end. It tells "a\r\n", which is one
    // line, from "a\r\n\r\n", which is "a" and an empty line, and it keeps a last line that has no
    // line end.
    bool pending = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        pending = true;
        if (bytes[i] == '\r') {
            lines.push_back(line);
            line.clear();
            pending = false;
            // Steps over the LF of a pair, so that it does not become the first byte of the next
            // line.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += bytes[i];
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

// --- Reading ---

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};
// GoogleTest finds this by the argument's type and prints the case's name in its messages; without
// it the messages would show the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LineReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReading, SplitsAtCrLfAndLoneCrOnly) {
    TempDir dir;
    WriteFile(dir / "text", GetParam().bytes);
    EXPECT_EQ(ReadLines(dir / "text"), GetParam().lines);
}

// "CrThenCrLf" shows how ends pair up: in "a\r\r\nb" the first CR ends "a", the second one joins
// the LF and ends an empty line, and "b" is left. "NulIsData" gives its lengths, 5 and 3, because
// a string built from the bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReading,
    ::testing::Values(
        ReadCase{"CrLfBetween", "a\r\nb", {"a", "b"}}, ReadCase{"CrLfAtEnd", "a\r\n", {"a"}},
        ReadCase{"CrLfAlone", "\r\n", {""}}, ReadCase{"LoneCr", "a\rb", {"a", "b"}},
        ReadCase{"LoneLfIsData", "a\nb", {"a\nb"}}, ReadCase{"Empty", "", {}},
        ReadCase{"LfAlone", "\n", {"\n"}}, ReadCase{"CrAlone", "\r", {""}},
        ReadCase{"CrAtEnd", "a\r", {"a"}}, ReadCase{"EmptyLineAtEnd", "a\r\n\r\n", {"a", ""}},
        ReadCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
        ReadCase{"LfBeforeCrLf", "a\n\r\nb", {"a\n", "b"}},
        ReadCase{"LfCr", "a\n\rb", {"a\n", "b"}},
        ReadCase{"NulIsData", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        ReadCase{"Cp932Bytes", "\x95\x5C\r\n\x83\x5C\r\x81", {"\x95\x5C", "\x83\x5C", "\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Line ends at and around the end of the reader's first and second blocks.
TEST(LineReadingBlocks, LineEndsAroundTheBlockBoundary) {
    TempDir dir;
    // `end` is the offset of the first byte of the line end. At kBlock - 1 a CR LF is split: the
    // CR is the last byte of the first block and the LF the first of the second, so the reader
    // must look into the next block before it knows where the next line begins. The other offsets
    // put the line end wholly before or after the boundary.
    for (std::size_t end = kBlock - 3; end <= kBlock + 2; ++end) {
        for (const std::string ending : {"\r\n", "\r", "\n"}) {
            std::string bytes(end, 'x');
            // A first byte unlike the rest shows a line that lost its beginning when the reader
            // moved on to the next block.
            bytes[0] = 'A';
            bytes += ending + "tail";
            WriteFile(dir / "text", bytes);
            // The expected lines come from the reference, as they differ by ending: a lone LF
            // leaves the whole text as one line, the other two split off "tail".
            EXPECT_EQ(ReadLines(dir / "text"), ReferenceLines(bytes)) << "line end "
                                                                      << (ending == "\r\n" ? "CR LF"
                                                                          : ending == "\r" ? "CR"
                                                                                           : "LF")
                                                                      << " at byte " << end;
        }
    }
}

TEST(LineReadingBlocks, CrAsTheVeryLastByteOfABlockAndOfTheFile) {
    TempDir dir;
    // With kBlock and 2 * kBlock the final CR also ends a block, so the reader has to ask for more
    // bytes to learn that no LF follows. With kBlock + 1 the CR is the only byte of the second
    // block. None of them may give an empty line after the CR.
    for (const std::size_t size : {kBlock, 2 * kBlock, kBlock + 1}) {
        std::string bytes(size - 1, 'y');
        bytes += '\r';
        WriteFile(dir / "text", bytes);
        EXPECT_EQ(ReadLines(dir / "text"), std::vector<std::string>{std::string(size - 1, 'y')})
            << "file of " << size << " bytes";
    }
}

TEST(LineReadingBlocks, LinesLongerThanABlock) {
    TempDir dir;
    // At 786449 bytes, and starting after "short", this line reaches into a fourth block, so its
    // parts have to be joined more than once. The middle line then begins and ends at odd offsets
    // inside blocks.
    const std::string longest(3 * kBlock + 17, 'L');
    const std::string middle(kBlock + 5, 'M');
    WriteFile(dir / "text", CrLf({"short", longest, middle, ""}) + "end");
    EXPECT_EQ(ReadLines(dir / "text"),
              (std::vector<std::string>{"short", longest, middle, "", "end"}));
}

TEST(LineReadingBlocks, ManyLinesOfEveryShapeAgreeWithTheRule) {
    // Several blocks of short lines, CR LF pairs, lone CRs and LFs at every kind of position.
    std::mt19937 random(20261220);
    // The seed is fixed and the C++ standard fixes the output of mt19937, so the bytes are the
    // same in each run and a failure can be repeated.
    std::string bytes;
    const char alphabet[] = {'\r', '\n', 'a', 'b', '\x95', '\x5C', ' ', '\t'};
    // At 787432 bytes the text crosses three block boundaries. A quarter of the alphabet is CR or
    // LF, so pairs, lone ends and runs of them are frequent.
    while (bytes.size() < 3 * kBlock + 1000) {
        bytes += alphabet[random() % sizeof alphabet];
    }
    TempDir dir;
    WriteFile(dir / "text", bytes);
    EXPECT_EQ(ReadLines(dir / "text"), ReferenceLines(bytes));
}

// --- Long lines ---

// Bytes made up as they are asked for: `line` bytes of 'x', then `tail`, then the end; or 'x'
// without end. Counts what it gave.
class MadeUpBytes : public ByteSource {
  public:
    MadeUpBytes(std::uint64_t line, std::string tail, bool endless = false)
        : line_(line), tail_(std::move(tail)), endless_(endless) {}
    // Fills the buffer whole as long as bytes are left, gives a short count at the end and 0 after
    // it. In an endless source the tail is never reached, whatever `line` is.
    std::size_t Read(char* buffer, std::size_t size) override {
        std::size_t n = 0;
        while (n < size && (endless_ || given_ < line_ + tail_.size())) {
            buffer[n++] = given_ < line_ || endless_ ? 'x' : tail_[given_ - line_];
            ++given_;
        }
        return n;
    }
    // Tells how far the reader went into the source, which is how the tests show that a refused
    // line was not read to its end.
    std::uint64_t given() const { return given_; }

  private:
    std::uint64_t line_;
    std::string tail_;
    bool endless_;
    std::uint64_t given_ = 0;
};

// Records every block the reader reports; raises once told to.
class BlockRecorder : public ReadHook {
  public:
    // The position is recorded before the raise, so the block that stops the reading is in the
    // list too. With `raiseAfter` at 0 the hook only records.
    void BlockRead(std::uint64_t reached) override {
        reached_.push_back(reached);
        if (raiseAfter != 0 && reached_.size() == raiseAfter) throw std::runtime_error("stop");
    }
    std::vector<std::uint64_t> reached_;
    std::size_t raiseAfter = 0;
};

struct LongLineCase {
    const char* name;
    std::uint64_t line;  // bytes of the first line
    // An empty tail means that the source ends right after the line, without a line end.
    std::string tail;    // its line end and what follows
    bool tooLong;
};
void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

// With a limit a little over a block: a line of the limit is read whole, one byte more is too
// long, wherever its line end falls; a too-long line raises before it is held whole.
constexpr std::size_t kLimit = kBlock + 1000;

// For the cases that must fail, the test checks both the error and how many bytes the reader had
// asked for by then; for the others, that the line is whole and that only the "\rnext" tail brings
// a second line.
TEST_P(LongLine, IsReadWholeUpToTheLimitAndRefusedBeyond) {
    const LongLineCase& c = GetParam();
    auto source = std::make_unique<MadeUpBytes>(c.line, c.tail);
    // The reader takes over the pointer, but the object stays where it is, so this reference can
    // still ask for its count while the reader lives.
    const MadeUpBytes& bytes = *source;
    LineReader reader(std::move(source), "/d/Item.dat");
    reader.SetLongestLine(kLimit);
    ASSERT_FALSE(reader.AtEnd());
    if (c.tooLong) {
        try {
            reader.ReadLine();
            ADD_FAILURE() << "a line of " << c.line << " bytes was read";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), ExportError::Operation::LineTooLong);
            EXPECT_EQ(error.path(), "/d/Item.dat");
        }
        // The limit and two more blocks are 787432 bytes. The bound matters for
        // "FarOverWithoutEnd", whose line has 2631440 bytes: reading it whole before refusing it
        // would fail here.
        EXPECT_LE(bytes.given(), kLimit + 2 * kBlock);
        return;
    }
    EXPECT_EQ(reader.ReadLine(), std::string(c.line, 'x'));
    if (c.tail != "\r\n" && c.tail != "") {
        ASSERT_FALSE(reader.AtEnd());
        EXPECT_EQ(reader.ReadLine(), "next");
    }
    EXPECT_TRUE(reader.AtEnd());
}

// The limit counts the bytes of the line without its line end: kLimit bytes of 'x' followed by CR
// LF pass, although together they are two bytes over.
INSTANTIATE_TEST_SUITE_P(
    LineReadingBlocks, LongLine,
    ::testing::Values(LongLineCase{"AtTheLimitWithCrLf", kLimit, "\r\n", false},
                      LongLineCase{"AtTheLimitAtTheEnd", kLimit, "", false},
                      LongLineCase{"AtTheLimitThenALine", kLimit, "\rnext", false},
                      LongLineCase{"OneOverWithCrLf", kLimit + 1, "\r\n", true},
                      LongLineCase{"OneOverAtTheEnd", kLimit + 1, "", true},
                      LongLineCase{"FarOverWithoutEnd", 10 * kLimit, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that never ends without a line end (a sparse file of any size) ends at the limit.
TEST(LineReadingBlocks, AnEndlessLineEndsAtTheLimit) {
    auto source = std::make_unique<MadeUpBytes>(0, "", true);
    const MadeUpBytes& bytes = *source;
    LineReader reader(std::move(source), "/d/sparse");
    // Without a limit below the source's length this reading could not finish, because no line end
    // and no end of data ever comes.
    reader.SetLongestLine(4 * kBlock);
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_THROW(reader.ReadLine(), ExportError);
    // The same room of two blocks past the limit as in the cases above: 4 + 2 blocks.
    EXPECT_LE(bytes.given(), 6 * kBlock);
}

// Inside one long line the hook hears of every block, with how far the line has come, and can
// end the reading there.
TEST(LineReadingBlocks, TheHookHearsOfEveryBlockInsideALongLine) {
    BlockRecorder hook;
    LineReader reader(std::make_unique<MadeUpBytes>(5 * kBlock, "\r\n"), "/d/a");
    reader.SetHook(&hook);
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine().size(), 5 * kBlock);
    EXPECT_TRUE(reader.AtEnd());
    // A lower bound only: the line fills five blocks, and the CR LF after it can bring a further
    // report.
    ASSERT_GE(hook.reached_.size(), 5u);
    // Each report must be past the one before it, so a hook that shows progress never sees it
    // stand still or go back within the line.
    for (std::size_t i = 1; i < hook.reached_.size(); ++i) {
        EXPECT_GT(hook.reached_[i], hook.reached_[i - 1]) << "block " << i;
    }
    EXPECT_EQ(hook.reached_.front(), 0u);  // the first block begins a line
    EXPECT_GE(hook.reached_.back(), 5 * kBlock);

    BlockRecorder stopping;
    stopping.raiseAfter = 3;
    auto source = std::make_unique<MadeUpBytes>(0, "", true);
    const MadeUpBytes& bytes = *source;
    LineReader endless(std::move(source), "/d/b");
    endless.SetHook(&stopping);
    // AtEnd stands inside the checked block as well, since it may read too and so call the hook.
    EXPECT_THROW(
        {
            if (!endless.AtEnd()) endless.ReadLine();
        },
        std::runtime_error);
    // The third report raises after exactly three blocks have been taken: there is one report for
    // each block, and nothing is read ahead of it.
    EXPECT_EQ(bytes.given(), 3 * kBlock);
}

// Only the constructor runs inside the try, so both errors must come from opening the reader, not
// from the first line. For the folder the expected error number is EISDIR, so a folder is told
// apart from a path that does not exist.
TEST(LineReadingFailures, MissingFileAndFolderRaiseReadSourceWithThePath) {
    TempDir dir;
    test::MakeFolders(dir / "folder");
    for (const auto& [path, err] : {std::pair{dir / "missing", ENOENT}, {dir / "folder", EISDIR}}) {
        try {
            LineReader reader(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), ExportError::Operation::ReadSource);
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(error.errorNumber(), err) << path;
        }
    }
}

// --- Probes ---
#if !defined(_WIN32)

struct ProbeCase {
    const char* name;
    std::string relative;  // below the fixture folder; "" for the empty path itself
    bool fileExists;
    bool existsAsFile;
    // True for a plain file as well, not just for a folder: "file.txt" is expected to pass. Only a
    // slash at the end makes the probe insist on a folder, so "file.txt/" fails and "folder//"
    // passes.
    bool existsAsFolder;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class Probes : public ::testing::TestWithParam<ProbeCase> {
  protected:
    // Builds the entries once for a whole suite. GoogleTest counts the parameterised cases
    // ("Entries/Probes") and the plain tests ("Probes") as two suites, so this can run twice in
    // one process, each time with a teardown after it. Tests of one suite share the entries and
    // must leave them as they are.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const TempDir& d = *dir_;
        WriteFile(d / "file.txt", "12345");
        WriteFile(d / "empty", "");
        WriteFile(d / "abc.txt", "x");
        // A file whose name really holds a question mark. With abc.txt beside it, the cases can
        // tell a probe that takes names literally from one that matches patterns: "a?c" must be
        // found, "ab?.txt" must not.
        WriteFile(d / "a?c", "x");
        WriteFile(d / ".hidden", "x");
        WriteFile(d / ".hiddenfolder/inside.txt", "x");
        WriteFile(d / "read-only", "x");
        ::chmod((d / "read-only").c_str(), 0444);
        test::MakeFolders(d / "folder");
        ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
        // The targets are relative, and a link's target is resolved from the folder the link is
        // in, so these lead to the entries beside them whatever the working folder is.
        ASSERT_EQ(::symlink("file.txt", (d / "link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink("folder", (d / "link-to-folder").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (d / "dangling").c_str()), 0);
        ASSERT_EQ(::symlink("fifo", (d / "link-to-fifo").c_str()), 0);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = d / "socket";
        // sun_path is a short array of fixed size. A temporary folder with a long path stops the
        // setup here, before the copy could run past the array.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // The bind is what creates the socket's entry in the folder; creating the socket alone
        // leaves no name to probe.
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    static void TearDownTestSuite() {
        ::close(socket_);
        delete dir_;
        dir_ = nullptr;
    }
    // The empty path stays empty, as joining it to the folder would probe the folder instead.
    // Absolute paths such as "/dev/null" pass unchanged.
    static std::string PathOf(const std::string& relative) {
        if (relative.empty()) return "";
        if (relative[0] == '/') return relative;
        return *dir_ / relative;
    }
    static TempDir* dir_;
    static int socket_;
};
TempDir* Probes::dir_ = nullptr;
int Probes::socket_ = -1;

TEST_P(Probes, AnswerForTheEntryThePathNames) {
    const ProbeCase& c = GetParam();
    const std::string path = PathOf(c.relative);
    EXPECT_EQ(FileExists(path), c.fileExists) << "FileExists(" << path << ")";
    EXPECT_EQ(ExistsAsFile(path), c.existsAsFile) << "ExistsAsFile(" << path << ")";
    EXPECT_EQ(ExistsAsFolder(path), c.existsAsFolder) << "ExistsAsFolder(" << path << ")";
}

// The hidden cases show where the probes part. FileExists finds ".hidden", but the two listing
// probes do not. Only the last part of the path counts for this: ".hiddenfolder/inside.txt" passes
// all three, and "folder/." and "folder/.." are not taken for hidden. Links are judged by what
// they lead to, so a link to a FIFO fails like the FIFO, and a dangling link fails like a missing
// file.
INSTANTIATE_TEST_SUITE_P(
    Entries, Probes,
    ::testing::Values(ProbeCase{"EmptyPath", "", false, false, false},
                      ProbeCase{"Folder", "folder", false, false, true},
                      ProbeCase{"FolderWithSlash", "folder/", false, false, true},
                      ProbeCase{"FolderWithSlashes", "folder//", false, false, true},
                      ProbeCase{"File", "file.txt", true, true, true},
                      ProbeCase{"EmptyFile", "empty", true, true, true},
                      ProbeCase{"FileWithSlash", "file.txt/", false, false, false},
                      ProbeCase{"ReadOnlyFile", "read-only", true, true, true},
                      ProbeCase{"HiddenFile", ".hidden", true, false, false},
                      ProbeCase{"HiddenFolder", ".hiddenfolder", false, false, false},
                      ProbeCase{"HiddenFolderWithSlash", ".hiddenfolder/", false, false, false},
                      ProbeCase{"FileInHiddenFolder", ".hiddenfolder/inside.txt", true, true, true},
                      ProbeCase{"DotFolder", "folder/.", false, false, true},
                      ProbeCase{"DotDotFolder", "folder/..", false, false, true},
                      ProbeCase{"Fifo", "fifo", false, false, false},
                      ProbeCase{"LinkToFifo", "link-to-fifo", false, false, false},
                      ProbeCase{"Device", "/dev/null", false, false, false},
                      ProbeCase{"Socket", "socket", false, false, false},
                      ProbeCase{"LinkToFile", "link-to-file", true, true, true},
                      ProbeCase{"LinkToFolder", "link-to-folder", false, false, true},
                      ProbeCase{"DanglingLink", "dangling", false, false, false},
                      ProbeCase{"Missing", "missing.txt", false, false, false},
                      ProbeCase{"InMissingFolder", "nofolder/file.txt", false, false, false},
                      ProbeCase{"WildcardStar", "a*.txt", false, false, false},
                      ProbeCase{"WildcardQuestion", "ab?.txt", false, false, false},
                      ProbeCase{"NameWithQuestionMark", "a?c", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The probes' answers are dropped on purpose, as the cases above check them; what counts here is
// that asking leaves no file behind.
TEST_F(Probes, NothingIsCreatedAndLengthsAreTheFileSizes) {
    const std::string missing = PathOf("missing.txt");
    FileExists(missing);
    ExistsAsFile(missing);
    ExistsAsFolder(missing);
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "a probe created " << missing;
    EXPECT_EQ(FileLength(PathOf("file.txt")), 5u);
    EXPECT_EQ(FileLength(PathOf("empty")), 0u);
}

// A FIFO is never opened: opening one can block forever, and wakes a writer waiting on it. The
// watch sees every open of it.
TEST_F(Probes, AFifoIsNeverOpened) {
    const std::string fifo = PathOf("fifo");
    // With IN_NONBLOCK, a read without a waiting event fails at once instead of blocking. The
    // check after the probes depends on that.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is on the FIFO itself, not on its name, so an open through link-to-fifo would be
    // seen too.
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    char events[4096];

    EXPECT_FALSE(FileExists(fifo));
    EXPECT_FALSE(FileExists(PathOf("link-to-fifo")));
    EXPECT_FALSE(ExistsAsFile(fifo));
    EXPECT_FALSE(ExistsAsFolder(fifo));
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a probe opened the FIFO";

    // The watch itself works: our own open shows.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opening a FIFO for reading with O_NONBLOCK returns at once even when nobody writes to it, so
    // this check can't hang the test.
    ASSERT_GE(fd, 0);
    ::close(fd);
    // An event has to arrive now; otherwise the silence after the probes would prove nothing.
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);
}

// Read rights are what FileExists asks; the listing probes do not need them.
TEST(ProbesUnprivileged, AnUnreadableFileExistsButCannotBeOpened) {
    TempDir dir;
    // The probes run as another user, who must be able to enter the folder. If they couldn't, the
    // listing probes would fail because of the folder and not because of the file's mode.
    test::MakeReachableByAll(dir.path());
    WriteFile(dir / "secret.txt", "x");
    ::chmod((dir / "secret.txt").c_str(), 0000);
    const std::string path = dir / "secret.txt";
    // Root reads files of mode 0000 too, so the rights are dropped for the probes. Their three
    // answers come back packed into one status number, one bit for each.
    const int status = test::RunUnprivileged([&] {
        return (FileExists(path) ? 1 : 0) | (ExistsAsFile(path) ? 2 : 0) |
               (ExistsAsFolder(path) ? 4 : 0);
    });
    // 2 | 4 is 6: both listing probes find the file, and FileExists, whose bit is 1, does not.
    EXPECT_EQ(status, 2 | 4) << "bit 1 FileExists, 2 ExistsAsFile, 4 ExistsAsFolder";
}

#endif

}  // namespace
}  // namespace piko
