/*
 * Text goes through stdio's stdout and stderr, while identity is read from the descriptors beneath
 * them, so written text may still wait in stdio until Flush.
 */
#include "console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace piko::console {

namespace {

std::FILE* FileStream(Stream stream) { return stream == Stream::Output ? stdout : stderr; }

}  // namespace

void Write(Stream stream, std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), FileStream(stream));
}

void Flush(Stream stream) { std::fflush(FileStream(stream)); }

std::optional<fs::Identity> FileOf(Stream stream) {
    struct stat st {};
    if (::fstat(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO, &st) != 0) {
        return std::nullopt;
    }
    // Terminals and the null device are character devices, so they fail all three tests.
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        return std::nullopt;
    }
    return fs::Identity{st.st_dev, st.st_ino};
}

void LeaveOwnConsole() {}

}  // namespace piko::console
