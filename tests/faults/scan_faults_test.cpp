// Read errors while the new-format scan lists a folder, injected into the real program with
// strace: every one is an error naming the folder, never a shorter document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "export_error.h"
#include "export_report.h"
#include "fault_support.h"
#include "test_support.h"

namespace piko {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

constexpr const char* kStrace = "/usr/bin/strace";

// Why strace cannot run the program here, or empty when it can.
std::string WhyNoStrace() {
    if (::access(kStrace, X_OK) != 0) return "strace is not installed";
    const ProcessResult probe = RunProgram(kStrace, {"-o", "/dev/null", "/bin/true"});
    if (probe.status != 0) return "strace cannot trace here: " + probe.err;
    return "";
}

struct ListingFault {
    const char* name;
    int call;              // the folder read that fails, counted from 1
    const char* relative;  // the folder it reads, below the source
};
void PrintTo(const ListingFault& f, std::ostream* os) { *os << f.name; }

class ListingError : public ::testing::TestWithParam<ListingFault> {};

// The scan lists each folder whole before it goes into its subfolders, in document order: the
// source (reads 1 and 2, the second finding the end), a (3, 4), a/deep (5, 6), b (7, 8).
TEST_P(ListingError, IsAnErrorNamingTheFolderAndLeavesTheDocument) {
    if (const std::string why = WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string src = dir / "src";
    for (const char* folder : {"a", "a/deep", "b"}) {
        WriteFile(src + "/" + folder + "/Item.dat", std::string(folder) + "\tu\r\n");
    }
    // The tree information folder's own page: the folder is a tree as it stands, so nothing but
    // the export lists it.
    WriteFile(src + "/Item.dat", "root\tu\r\n");
    const std::string document = dir / "out.fk";
    WriteFile(document, "old document");
    const std::string inject =
        "inject=getdents64:error=EIO:when=" + std::to_string(GetParam().call);
    // The leak checker of the sanitizer build cannot run under a tracer.
    const test::ScopedEnvironment noLeakCheck(
        "ASAN_OPTIONS", test::WithSanitizerOption("ASAN_OPTIONS", "detect_leaks=0"));
    const ProcessResult run = RunProgram(kStrace,
                                         {"-o", "/dev/null", "-e", "trace=getdents64", "-e", inject,
                                          faults::ProgramPath(), src, document},
                                         ProcessOptions{.timeoutSeconds = 60});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string folder =
        GetParam().relative[0] == '\0' ? src : src + "/" + GetParam().relative;
    EXPECT_EQ(run.err, "エラー: " +
                           DescribeExportError(
                               ExportError(ExportError::Operation::ReadSourceFolder, folder, EIO)) +
                           "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::ReadFile(document), "old document");
}

INSTANTIATE_TEST_SUITE_P(Faults, ListingError,
                         ::testing::Values(ListingFault{"FirstReadOfTheSource", 1, ""},
                                           ListingFault{"LastReadOfTheSource", 2, ""},
                                           ListingFault{"FirstSubfolder", 3, "a"},
                                           ListingFault{"Deeper", 5, "a/deep"},
                                           ListingFault{"EndOfTheLastFolder", 8, "b"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace piko
