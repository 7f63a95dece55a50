#include "console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "windows_support.h"

namespace piko::console {

namespace {

// A console takes a bounded number of characters in one call.
constexpr std::size_t kConsoleChunk = 8192;

HANDLE HandleOf(Stream stream) {
    const HANDLE handle =
        ::GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// UTF-16 of the text; a byte that is no UTF-8 shows as U+FFFD.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(units, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

void WriteCharacters(HANDLE console, std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t count = std::min(kConsoleChunk, wide.size() - at);
        // A surrogate pair stays in one piece.
        if (count > 1 && at + count < wide.size() && IS_HIGH_SURROGATE(wide[at + count - 1])) {
            --count;
        }
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written,
                             nullptr) ||
            written == 0) {
            return;
        }
        at += written;
    }
}

void WriteBytes(HANDLE file, std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (const char c : utf8) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
        if (!::WriteFile(file, bytes.data() + at, count, &written, nullptr) || written == 0) return;
        at += written;
    }
}

}  // namespace

void Write(Stream stream, std::string_view utf8) {
    const HANDLE handle = HandleOf(stream);
    if (handle == nullptr) return;
    if (IsConsole(handle)) {
        WriteCharacters(handle, utf8);
    } else {
        WriteBytes(handle, utf8);
    }
}

// Every write goes straight to the system.
void Flush(Stream) {}

std::optional<fs::Identity> FileOf(Stream stream) {
    const HANDLE handle = HandleOf(stream);
    if (handle == nullptr) return std::nullopt;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return std::nullopt;
    // The door looks at descriptors, which own their handles: it is given a handle of its own to
    // the stream's file, one that may read what the file is (a stream opened for writing alone,
    // as a shell opens `>> doc.fk`, may not); a pipe, which cannot be opened again, a copy.
    HANDLE copy = ::ReOpenFile(handle, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    const HANDLE self = ::GetCurrentProcess();
    if (copy == INVALID_HANDLE_VALUE &&
        !::DuplicateHandle(self, handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return std::nullopt;
    }
    const fs::UniqueFd fd(win::DescriptorOf(copy));
    if (!fd) return std::nullopt;
    const auto entry = fs::LookAtOpen(fd.get());
    // A pipe has no number of its own on its volume: it is known by none.
    if (!entry || entry->identity == fs::Identity{}) return std::nullopt;
    return entry->identity;
}

void LeaveOwnConsole() {
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) == 1) ::FreeConsole();
}

}  // namespace piko::console
