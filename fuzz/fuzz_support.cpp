/*
 * Gives the fuzz targets one scratch folder per process, whole-file helpers, a failure exit and a
 * plain line split. The first ScratchDir call makes the folder and registers its removal at exit.
 * A file that cannot be written or opened for reading ends in Fail, which removes the folder
 * itself before aborting.
 */
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace piko::fuzz {

namespace {

std::string& scratch() {
    static std::string dir;
    return dir;
}

void RemoveScratchDir() {
    if (scratch().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
}

std::string MakeScratchDir() {
    std::string base;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        base = tmp;
    } else if (::access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    } else {
        base = "/tmp";
    }
    std::string pattern = base + "/piko-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratch() = pattern;
    // Registered after scratch() has built its string: exit runs handlers and static destructors
    // in reverse order, so the path still exists for the handler.
    std::atexit(RemoveScratchDir);
    return pattern;
}

}  // namespace

const std::string& ScratchDir() {
    static const std::string dir = MakeScratchDir();
    return dir;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, because buffered bytes may reach the file only then.
    if (!out) Fail(__FILE__, __LINE__, "write", path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(__FILE__, __LINE__, "read", path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n  %s\n", file, line, what, detail.c_str());
    std::fflush(stderr);
    // abort() skips the atexit handlers; libFuzzer keeps the input, not the files made from it.
    RemoveScratchDir();
    std::abort();
}

// The views point into text, which must outlive them. "a\r\n\rb" gives "a", "" and "b"; a CR at
// the very end adds no further empty line, and empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != '\r') ++end;
        lines.push_back(text.substr(begin, end - begin));
        if (end < text.size()) ++end;                                                // the CR
        if (end < text.size() && text[end] == '\n' && text[end - 1] == '\r') ++end;  // its LF
        begin = end;
    }
    return lines;
}

}  // namespace piko::fuzz
