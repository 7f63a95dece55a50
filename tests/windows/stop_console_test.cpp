// The Windows side of the stop requests and the console: the console's events as stop requests,
// the close that waits for the export's end, and what a redirected stream is given.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "console.h"
#include "file_system.h"
#include "stop_requests.h"

namespace piko {
namespace {

using namespace std::chrono_literals;

// The first request is the process's for good: ctest runs each test in a process of its own.

TEST(WindowsStopRequests, EachConsoleEventIsTheRequestOfItsSignalAndTheFirstOneIsKept) {
    EXPECT_EQ(StopRequestReceived(), 0);
    EXPECT_FALSE(stop_seam::Deliver(0x7F));  // no event of the console's: left to others
    EXPECT_EQ(StopRequestReceived(), 0);
    EXPECT_TRUE(stop_seam::Deliver(CTRL_BREAK_EVENT));
    EXPECT_EQ(StopRequestReceived(), SIGBREAK);
    EXPECT_TRUE(stop_seam::Deliver(CTRL_C_EVENT));
    EXPECT_EQ(StopRequestReceived(), SIGBREAK);
}

TEST(WindowsStopRequests, TheConsoleClosedIsSigtermAndWaitsUntilTheWorkHasEnded) {
    std::atomic<bool> returned{false};
    auto work = std::make_unique<UnfinishedWork>();
    std::thread closing([&] {
        stop_seam::Deliver(CTRL_CLOSE_EVENT);
        returned = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(StopRequestReceived(), SIGTERM);
    EXPECT_FALSE(returned) << "the process would have ended while the export still ran";
    const auto ended = std::chrono::steady_clock::now();
    work.reset();
    closing.join();
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 1s);
}

TEST(WindowsStopRequests, LogoffAndShutdownWithNoWorkUnderWayEndAtOnce) {
    for (const DWORD event : {CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(stop_seam::Deliver(event));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    EXPECT_EQ(StopRequestReceived(), SIGTERM);
}

// A console window cannot be had here; a stream that is a file is what shells give a redirected
// program. (Wine's own standard handles for Unix files say nothing of their files.)
class RedirectedOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH];
        ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
        ASSERT_NE(::GetTempFileNameW(folder, L"pk", 0, name_), 0u);
        // Opened to append alone, as a shell opens `>> file`: on Windows such a handle may not
        // read what its file is (Wine lets it).
        file_ = ::CreateFileW(name_, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        ASSERT_NE(file_, INVALID_HANDLE_VALUE);
        saved_ = ::GetStdHandle(STD_ERROR_HANDLE);
        ::SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    void TearDown() override {
        ::SetStdHandle(STD_ERROR_HANDLE, saved_);
        ::CloseHandle(file_);
        ::DeleteFileW(name_);
    }
    std::string Written() const {
        std::ifstream in(name_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    wchar_t name_[MAX_PATH] = {};
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE saved_ = nullptr;
};

TEST_F(RedirectedOutput, IsUtf8WithCrLfLineEnds) {
    console::Write(console::Stream::Error, "エラー: 見つかりません\n");
    console::Write(console::Stream::Error, "二行目\n");
    console::Flush(console::Stream::Error);
    EXPECT_EQ(Written(), "エラー: 見つかりません\r\n二行目\r\n");
}

TEST_F(RedirectedOutput, IsKnownAsTheFileThatItsPathNames) {
    char path[3 * MAX_PATH];
    ASSERT_GT(::WideCharToMultiByte(CP_UTF8, 0, name_, -1, path, sizeof path, nullptr, nullptr), 0);
    const auto named = fs::Look(path);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(console::FileOf(console::Stream::Error), named->identity);
}

TEST_F(RedirectedOutput, TheNullDeviceIsNoFileAndAStreamThatIsNotThereLosesItsText) {
    const HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    ::SetStdHandle(STD_ERROR_HANDLE, null);
    EXPECT_FALSE(console::FileOf(console::Stream::Error).has_value());
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
    EXPECT_FALSE(console::FileOf(console::Stream::Error).has_value());
    console::Write(console::Stream::Error, "lost\n");
    ::SetStdHandle(STD_ERROR_HANDLE, file_);
    ::CloseHandle(null);
    EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace piko
