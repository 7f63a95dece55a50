// What the fault tests share beyond tests/support (which runs the program and code as an
// unprivileged user): the program under test, snapshots that prove a source untouched, and the
// blocks of an expected document.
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
