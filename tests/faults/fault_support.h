// What the fault tests share: running the real program with a time limit (optionally as an
// unprivileged user), snapshots that prove a source untouched, and the blocks of an expected
// document.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace piko::faults {

// The path of the piko2fennick program under test.
const char* ProgramPath();

struct RunResult {
    bool timedOut = false;
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    // Runs the program as this user and group (and no supplementary groups) when the tests run
    // as root; as the tests' own user otherwise, who is unprivileged already.
    bool unprivileged = false;
    int timeoutSeconds = 60;
    // When not 0, the program may hold at most this many descriptors (soft and hard limit).
    unsigned maxOpenFiles = 0;
};

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// The uid and gid the unprivileged runs use.
constexpr uid_t kNobody = 65534;
bool RunningAsRoot();

// Runs `body` in a child process as the unprivileged user (see RunOptions) and returns the
// child's exit status; 124 when it did not end within the time limit.
int RunUnprivileged(int (*body)(void*), void* context, int timeoutSeconds = 60);

// Every entry below a folder (not following links), with the bytes of regular files, the
// target of links and the modification times: equal snapshots mean an untouched source.
struct EntryState {
    mode_t mode = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::string content;  // file bytes or link target
    bool operator==(const EntryState&) const = default;
};
void PrintTo(const EntryState& state, std::ostream* os);
using Snapshot = std::map<std::string, EntryState>;
Snapshot TakeSnapshot(const std::string& path);

// Document pieces, as the writer lays them out.
std::string Header();
std::string FolderBlock(long level, const std::string& name);
std::string ItemBlock(const std::string& title, const std::string& url,
                      const std::string& memo = "");

}  // namespace piko::faults
