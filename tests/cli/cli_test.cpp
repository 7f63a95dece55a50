// The program itself, run as a user runs it: arguments, exit status, console lines and the
// document it leaves, on real files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cp932.h"
#include "golden.h"
#include "snapshot.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;
using test::Golden;
using test::ProcessOptions;
using test::ProcessResult;
using test::ReadFile;
using test::TakeSnapshot;
using test::TempDir;
using test::WriteFile;

const std::string kCompleted = "完了: エクスポートしました｡\n";
const std::string kTooFewArguments = "エラー: 引数が足りません。\n";
const std::string kNotFound = "エラー: 指定されたファイルまたはフォルダが見つかりません。\n";

// ソフト in CP932; its item list is stored under the UTF-8 name.
const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* program = std::getenv("PIKO2FENNICK");
        ASSERT_TRUE(program != nullptr && *program != '\0')
            << "PIKO2FENNICK must name the built piko2fennick";
        program_ = program;

        WriteFile(oldTree(), CrLf({"News", " " + kSoftware + "\\"}));
        WriteFile(dir_ / "old/News.pli",
                  CrLf({"<NAME>\x93\xFA\x96\x7B", "<URL>http://news.example/",
                        "<COMMENT>\x95\x5C\x8E\xA6"}));
        WriteFile(dir_ / "old/ソフト.pli",
                  CrLf({"<NAME>Tool", "<URL>http://a/", "<OPTION>Brows=http://b/x,y"}));
        WriteFile(newTree() + "/blog/Item.dat",
                  CrLf({"\x93\xFA\x8B\x4C\thttp://blog/\t\t\t\t\t\t\t\t\t\tmemo"}));
        WriteFile(newTree() + "/blog/2026/Item.dat", CrLf({"t\tu"}));
    }

    std::string oldTree() const { return dir_ / "old/tree.pkr"; }
    std::string newTree() const { return dir_ / "new/T"; }
    std::string doc() const { return dir_ / "out.fk"; }

    static std::string OldDocument() {
        return Golden()
            .Folder(1, "News")
            .Item("\x93\xFA\x96\x7B", "http://news.example/", "\x95\x5C\x8E\xA6")
            .Folder(1, kSoftware)
            .Item("Tool", "http://b/")
            .bytes();
    }
    static std::string NewDocument() {
        return Golden()
            .Folder(1, "blog")
            .Item("\x93\xFA\x8B\x4C", "http://blog/", "memo")
            .Folder(2, "2026")
            .Item("t", "u")
            .bytes();
    }

    ProcessResult Run(const std::vector<std::string>& arguments, ProcessOptions options = {}) {
        // No display: the console mode, whatever the machine the tests run on.
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        ProcessResult result = test::RunProgram(program_, arguments, options);
        EXPECT_FALSE(result.timedOut) << "the program did not end";
        return result;
    }

    TempDir dir_;
    std::string program_;
};

TEST_F(CommandLine, OldFormatFromAFile) {
    const ProcessResult r = Run({oldTree(), doc()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(doc()), OldDocument());
}

TEST_F(CommandLine, NewFormatFromAFolder) {
    const ProcessResult r = Run({newTree(), doc()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(doc()), NewDocument());
}

TEST_F(CommandLine, RelativePathsFromTheCurrentFolder) {
    ProcessOptions options;
    options.workingFolder = dir_ / "old";
    const ProcessResult r = Run({"tree.pkr", "../out.fk"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(doc()), OldDocument());
}

TEST_F(CommandLine, PathsWithSpacesAsTheShellDeliversThem) {
    WriteFile(dir_ / "my data/tree file.pkr", CrLf({"News"}));
    WriteFile(dir_ / "my data/News.pli", CrLf({"<NAME>n", "<COMMENT>"}));
    test::MakeFolders(dir_ / "out dir");
    const ProcessResult r = Run({dir_ / "my data/tree file.pkr", dir_ / "out dir/the result"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCompleted);
    // Written under exactly the given name: no ".fk" is added.
    EXPECT_EQ(ReadFile(dir_ / "out dir/the result"),
              Golden().Folder(1, "News").Item("n", "").bytes());
}

TEST_F(CommandLine, FurtherArgumentsAreIgnored) {
    const std::string third = dir_ / "third.fk";
    const ProcessResult r = Run({oldTree(), doc(), third, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(ReadFile(doc()), OldDocument());
    EXPECT_NE(::access(third.c_str(), F_OK), 0);
}

TEST_F(CommandLine, ExistingDestinationIsOverwrittenAndAnyFileNameIsOldFormat) {
    WriteFile(doc(), std::string(5000, 'x'));
    ASSERT_EQ(::rename(oldTree().c_str(), (dir_ / "old/tree.txt").c_str()), 0);
    const ProcessResult r = Run({dir_ / "old/tree.txt", doc()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(doc()), OldDocument());
}

TEST_F(CommandLine, TooFewArguments) {
    const auto before = TakeSnapshot(dir_.path());
    for (const std::string& only : {oldTree(), newTree(), std::string()}) {
        const ProcessResult r = Run({only});
        EXPECT_EQ(r.status, 2) << only;
        EXPECT_EQ(r.out, "") << only;
        EXPECT_EQ(r.err, kTooFewArguments) << only;
    }
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

TEST_F(CommandLine, HelpAndVersion) {
    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("piko2fennick SOURCE DESTINATION"), std::string::npos) << help.out;
    // Every exit status of the table, the signal's too.
    for (const char* status : {"0 exported", "1 the export", "2 too few", "128+n stopped"}) {
        EXPECT_NE(help.out.find(status), std::string::npos) << status << " in " << help.out;
    }
    EXPECT_EQ(help.err, "");
    const ProcessResult shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "PIKO to Fennick ver 1.30\n");
    EXPECT_EQ(version.err, "");
}

// A destination that is no regular file is written as it is: the document on standard output,
// and the completion line, which must not become part of it, on standard error.
TEST_F(CommandLine, DocumentToStandardOutput) {
    const ProcessResult r = Run({oldTree(), "/dev/stdout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, OldDocument());
    EXPECT_EQ(r.err, kCompleted);
}

// The program started with standard output on `out`, standard error into a file and standard
// input from /dev/null.
pid_t StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                      int out, const std::string& errFile) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Its status (128 + signal when a signal ended it) and what it wrote on standard error.
ProcessResult Finished(pid_t pid, const std::string& errFile) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = ReadFile(errFile);
    return result;
}

ProcessResult RunWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                            int out, const std::string& errFile) {
    return Finished(StartWithOutput(program, arguments, out, errFile), errFile);
}

// Standard output opened on the destination as a shell opens it (`>> doc.fk`, `1<> doc.fk`): the
// document is exactly the document, the completion line goes to standard error.
TEST_F(CommandLine, StandardOutputOnTheDestinationGetsNoConsoleLine) {
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
        SCOPED_TRACE(flags);
        WriteFile(doc(), "old document");
        const int out = ::open(doc().c_str(), flags | O_CLOEXEC);
        ASSERT_GE(out, 0);
        for (const std::string& destination : {doc(), std::string("/dev/stdout")}) {
            const ProcessResult r =
                RunWithOutput(program_, {oldTree(), destination}, out, dir_ / "err");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, kCompleted);
            EXPECT_EQ(ReadFile(doc()), OldDocument()) << destination;
        }
        ::close(out);
    }
}

// A pipe whose reader goes away: as the destination, an error with its reason and the status 1
// (the reader closes once the pipe is full, so the export is writing into it then); as the
// console only, the completion line is lost and the status is the export's, 0.
TEST_F(CommandLine, APipeWhoseReaderGoesAway) {
    std::vector<std::string> items;
    for (int i = 0; i < 3000; ++i) {
        items.push_back("<NAME>page " + std::to_string(i));
        items.push_back("<COMMENT>" + std::string(40, 'm'));
    }
    WriteFile(dir_ / "old/News.pli", CrLf(items));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    const pid_t pid = StartWithOutput(program_, {oldTree(), "/dev/stdout"}, ends[1], dir_ / "err");
    int held = 0;
    for (int i = 0; i < 2000 && held < capacity; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::ioctl(ends[0], FIONREAD, &held);
    }
    EXPECT_EQ(held, capacity) << "the pipe never filled";
    ::close(ends[0]);
    const ProcessResult toPipe = Finished(pid, dir_ / "err");
    EXPECT_EQ(toPipe.status, 1);
    EXPECT_EQ(toPipe.err,
              "エラー: エクスポート先のファイルに書き込めません: /dev/stdout "
              "(パイプの読み取る側が閉じられました)\n");

    WriteFile(doc(), "old document");
    const ProcessResult consoleOnly =
        RunWithOutput(program_, {oldTree(), doc()}, ends[1], dir_ / "err");
    ::close(ends[1]);
    EXPECT_EQ(consoleOnly.status, 0) << consoleOnly.err;
    EXPECT_EQ(consoleOnly.err, "");
    EXPECT_EQ(ReadFile(doc()).substr(0, test::kHeaderOnly.size()), test::kHeaderOnly);
}

// A folder name the document cannot hold exactly still completes, with a warning naming it.
TEST_F(CommandLine, FoldersWrittenWithQuestionMarksAreWarnedOf) {
    const std::string folder = newTree() + "/絵文字😀";
    WriteFile(folder + "/Item.dat", CrLf({"t\tu"}));
    const ProcessResult r = Run({newTree(), doc()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err,
              "警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: " + folder + "\n");
    EXPECT_NE(ReadFile(doc()).find("Name=\x8A\x47\x95\xB6\x8E\x9A?\r\n"), std::string::npos);
}

// A name with control characters in it neither drives the terminal nor breaks the line apart.
TEST_F(CommandLine, ControlCharactersInNamesAreShownEscaped) {
    const std::string folder = newTree() + "/esc\x1B[2J\ttab\nline\x7F\xC2\x9B😀";
    WriteFile(folder + "/Item.dat", CrLf({"t\tu"}));
    const ProcessResult r = Run({newTree(), doc()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err, "警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: " + newTree() +
                         "/esc\\x1B[2J\\x09tab\\x0Aline\\x7F\\u009B😀\n");

    // The same in an error: the path of a destination that cannot be created.
    const ProcessResult failed = Run({newTree(), dir_ / "no\rsuch/out.fk"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "エラー: エクスポート先のファイルを作成できません: " + dir_.path() +
                              "/no\\x0Dsuch/out.fk (ファイルまたはフォルダが見つかりません)\n");
}

// With arguments the program never connects to a display: not even one that accepts the
// connection and never answers holds it up.
TEST_F(CommandLine, ADisplayThatNeverAnswersIsNeverAsked) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int display = 50;
    for (; display < 100; ++display) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    ASSERT_LT(display, 100) << "no free X display port";
    ASSERT_EQ(::listen(listener, 8), 0);
    const ProcessResult r = [&] {
        const test::ScopedEnvironment silent("DISPLAY", "127.0.0.1:" + std::to_string(display));
        return test::RunProgram(program_, {oldTree(), doc()}, {.timeoutSeconds = 20});
    }();
    ::close(listener);
    EXPECT_FALSE(r.timedOut) << "the program waited on the display";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(ReadFile(doc()), OldDocument());
}

// Sources that name no ordinary file or folder: the not-found line, status 2, nothing written.
TEST_F(CommandLine, SourceNotFound) {
    WriteFile(dir_ / "old/.hidden.pkr", CrLf({"News"}));
    test::MakeFolders(dir_ / "new/.hidden");
    WriteFile(dir_ / "new/.hidden/a/Item.dat", CrLf({"t\tu"}));
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    const auto before = TakeSnapshot(dir_.path());
    for (const std::string& source : {dir_ / "missing.pkr", dir_ / "old/.hidden.pkr",
                                      dir_ / "new/.hidden", dir_ / "new/.hidden/", std::string(),
                                      "\"" + dir_ / "old/tree.pkr\"", dir_ / "old/tree.pk*"}) {
        const ProcessResult r = Run({source, doc()});
        EXPECT_EQ(r.status, 2) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(r.err, kNotFound) << source;
    }
    // There, but neither a file nor a folder: said so.
    for (const std::string& source : {dir_ / "fifo", std::string("/dev/null")}) {
        const ProcessResult r = Run({source, doc()});
        EXPECT_EQ(r.status, 2) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(
            r.err.rfind(
                "エラー: エクスポート元がファイルでもフォルダでもありません: " + source + " (", 0),
            0u)
            << r.err;
    }
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

// A failed export is told as an error, with the path and the reason, and never as completed.
struct FailureCase {
    const char* name;
    std::string (*destination)(const TempDir&);
    std::string text;  // after "エラー: " and the path
    std::string what = "エクスポート先のファイルを作成できません: ";
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CommandLineFailures : public CommandLine,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CommandLineFailures, DocumentThatCannotBeWritten) {
    test::MakeFolders(dir_ / "a folder");
    const std::string destination = GetParam().destination(dir_);
    for (const std::string& source : {oldTree(), newTree()}) {
        const ProcessResult r = Run({source, destination});
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(r.err, "エラー: " + GetParam().what + destination + GetParam().text + "\n")
            << source;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, CommandLineFailures,
    ::testing::Values(
        FailureCase{"MissingFolder", [](const TempDir& d) { return d / "nowhere/out.fk"; },
                    " (ファイルまたはフォルダが見つかりません)"},
        FailureCase{"FolderOfThatName", [](const TempDir& d) { return d / "a folder"; },
                    " (フォルダを指しています)"},
        // Names a folder that does not exist: no "folder of that name" here.
        FailureCase{"TrailingSlash", [](const TempDir& d) { return d / "new folder/"; },
                    " (フォルダを指しています)"},
        FailureCase{"Empty", [](const TempDir&) { return std::string(); },
                    " (ファイルまたはフォルダが見つかりません)"},
        FailureCase{"DiskFull", [](const TempDir&) { return std::string("/dev/full"); },
                    " (ディスクの空き領域が足りません)",
                    "エクスポート先のファイルに書き込めません: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Paths in the error line are UTF-8 whatever their bytes: CP932 names are shown decoded.
TEST_F(CommandLine, ErrorLinesShowJapanesePaths) {
    const std::string folder = dir_ / "無い";
    for (const auto& [destination, shown] :
         {std::pair{folder + "/出力.fk", folder + "/出力.fk"},
          {folder + "/\x8F\x6F\x97\xCD.fk", folder + "/出力.fk"}}) {
        const ProcessResult r = Run({oldTree(), destination});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "エラー: エクスポート先のファイルを作成できません: " + shown +
                             " (ファイルまたはフォルダが見つかりません)\n");
    }
}

TEST_F(CommandLine, DestinationThatIsASourceFileIsRefused) {
    const std::string tree = ReadFile(oldTree());
    const std::string list = ReadFile(dir_ / "old/News.pli");
    const std::string items = ReadFile(newTree() + "/blog/Item.dat");
    for (const auto& [source, destination] : {std::pair{oldTree(), oldTree()},
                                              {oldTree(), dir_ / "old/News.pli"},
                                              {newTree(), newTree() + "/blog/Item.dat"}}) {
        const ProcessResult r = Run({source, destination});
        EXPECT_EQ(r.status, 1) << destination;
        EXPECT_EQ(r.out, "") << destination;
        EXPECT_EQ(r.err,
                  "エラー: エクスポート先がエクスポート元のファイルと同じです: " + destination +
                      " (元のデータを守るため、何も書き込まずに中止しました)\n");
    }
    EXPECT_EQ(ReadFile(oldTree()), tree);
    EXPECT_EQ(ReadFile(dir_ / "old/News.pli"), list);
    EXPECT_EQ(ReadFile(newTree() + "/blog/Item.dat"), items);
}

// --- Without root's rights: the program runs as an unprivileged user. ---

class CommandLineUnprivileged : public CommandLine {
  protected:
    void SetUp() override {
        CommandLine::SetUp();
        test::MakeReachableByAll(dir_.path());
        ::chmod(dir_.path().c_str(), 0777);  // the document is written beside the data
        // A copy the unprivileged user may run, wherever the build folder is.
        const std::string copy = dir_ / "piko2fennick";
        std::filesystem::copy_file(program_, copy);
        ::chmod(copy.c_str(), 0755);
        program_ = copy;
    }
    ProcessResult RunUnprivileged(const std::vector<std::string>& arguments) {
        ProcessOptions options;
        options.unprivileged = true;
        return Run(arguments, options);
    }
};

TEST_F(CommandLineUnprivileged, UnreadableItemListLeavesItsFolderBlockAlone) {
    ::chmod((dir_ / "old/News.pli").c_str(), 0000);
    const ProcessResult r = RunUnprivileged({oldTree(), doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err, "警告: 読み込めないため、エクスポートしませんでした: ファイル " + dir_.path() +
                         "/old/News.pli (アクセスが拒否されました)\n");
    EXPECT_EQ(ReadFile(doc()),
              Golden().Folder(1, "News").Folder(1, kSoftware).Item("Tool", "http://b/").bytes());
}

// A folder below the source that cannot be read is left out, named on a line of its own.
TEST_F(CommandLineUnprivileged, UnreadableFolderIsWarnedOf) {
    const std::string closed = newTree() + "/se\tcret";
    WriteFile(closed + "/Item.dat", CrLf({"t\tu"}));
    ::chmod(closed.c_str(), 0000);
    const ProcessResult r = RunUnprivileged({newTree(), doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCompleted);
    EXPECT_EQ(r.err, "警告: 読み込めないため、エクスポートしませんでした: フォルダ " + newTree() +
                         "/se\\x09cret (アクセスが拒否されました)\n");
    EXPECT_EQ(ReadFile(doc()), NewDocument());
}

TEST_F(CommandLineUnprivileged, UnwritableDestinationFolder) {
    test::MakeFolders(dir_ / "locked");
    ::chmod((dir_ / "locked").c_str(), 0555);
    const std::string destination = dir_ / "locked/out.fk";
    const ProcessResult r = RunUnprivileged({oldTree(), destination});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "エラー: エクスポート先のファイルを作成できません: " + destination +
                         " (アクセスが拒否されました)\n");
}

TEST_F(CommandLineUnprivileged, UnreadableSourcesFoundByTheProbes) {
    ::chmod(oldTree().c_str(), 0000);
    const ProcessResult old = RunUnprivileged({oldTree(), doc()});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.out, "");
    EXPECT_EQ(old.err, "エラー: エクスポート元のファイルを読み込めません: " + oldTree() +
                           " (アクセスが拒否されました)\n");

    const std::string items = newTree() + "/blog/2026/Item.dat";
    ::chmod(items.c_str(), 0000);
    const ProcessResult fresh = RunUnprivileged({newTree(), doc()});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.out, "");
    EXPECT_EQ(fresh.err, "エラー: エクスポート元のファイルを読み込めません: " + items +
                             " (アクセスが拒否されました)\n");
    // A failed export leaves no document behind, not even a part of one.
    EXPECT_NE(::access(doc().c_str(), F_OK), 0);
}

// The bundled example's 趣味 holds no Item.dat: the format leaves it out, and one warning names
// it and says where its subfolders land; the document is as the format makes it.
TEST_F(CommandLine, FolderWithoutItemFileIsWarnedOfOnTheBundledExample) {
    const std::string example = std::string(PIKO_SOURCE_DIR) + "/examples/new/PIKO";
    const ProcessResult r = Run({example, doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "警告: Item.datがないフォルダはエクスポートしませんでした。その下のフォルダは階層を"
              "変えずに、直前に書き込んだフォルダの下に入ります: " +
                  example + "/趣味\n");
    const std::string document = ReadFile(doc());
    EXPECT_EQ(document.find(cp932::FromUtf8("Name=趣味")), std::string::npos);
    EXPECT_NE(document.find(cp932::FromUtf8("Name=料理")), std::string::npos);
}

// A folder with no Item.dat folders that holds one tree file with a Windows name exports that
// tree file, never an empty document.
TEST_F(CommandLine, FolderHoldingOnlyATreeFileExportsIt) {
    const std::string folder = dir_ / "unpacked";
    WriteFile(folder + "/PIKO/\x83\x75.pkr", ReadFile(oldTree()));
    const ProcessResult r = Run({folder, doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    const ProcessResult direct = Run({folder + "/PIKO/\x83\x75.pkr", dir_ / "direct.fk"});
    EXPECT_EQ(ReadFile(doc()), ReadFile(dir_ / "direct.fk"));
    EXPECT_NE(ReadFile(doc()).find("[Folder]"), std::string::npos);
}

}  // namespace
}  // namespace piko
