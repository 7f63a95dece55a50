/*
 * Carries names, paths, errors and handles between the engine's forms and the system's. Both text
 * conversions go one code point at a time, through AppendUtf8 one way and NextCodePoint the other,
 * and both let a lone surrogate pass, so a name read from the system leads back to the same file.
 * LongPath starts from WideFromUtf8 and then lets the system make the path absolute.
 * LastErrorNumber reads the calling thread's last error, so it has to be called before any other
 * system call can overwrite it.
 */
#include "windows_support.h"

#include <fcntl.h>
#include <io.h>

#include "error_numbers.h"

namespace piko::win {

namespace {

// Does not check its argument: callers pass at most 0x10FFFF. U+20AC takes the three-byte branch
// and gives E2 82 AC; a lone surrogate takes the same one, so 0xD800 gives ED A0 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHigh(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The next code point of generalised UTF-8 at `at`, or nothing for a malformed sequence.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    // The lead byte alone fixes the length. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1
    // could only begin an overlong form of ASCII, and from 0xF5 on the value would pass 0x10FFFF:
    // all of these get 0.
    const int length = lead < 0x80   ? 1
                       : lead < 0xC2 ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
    // The caller guarantees that `at` is inside the string. A sequence cut short by its end is
    // malformed, and `at` moves only on success.
    if (length == 0 || at + length > s.size()) return std::nullopt;
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused, so one name has no second, overlong spelling. Surrogates are
    // deliberately not refused here.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF) return std::nullopt;
    at += length;
    return c;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) {
    std::string out;
    // An upper bound: a single unit takes at most three bytes, and a pair takes four for its two
    // units.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(wide[i]);
        // Only a high unit directly followed by a low one is a pair, and the low one is consumed
        // with it. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate
        // is written on its own.
        if (IsHigh(unit) && i + 1 < wide.size() && IsLow(static_cast<char16_t>(wide[i + 1]))) {
            const char32_t low = static_cast<char16_t>(wide[++i]);
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto c = NextCodePoint(utf8, at);
        if (!c) return std::nullopt;
        // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D and
        // whose lower ten give DE00.
        if (*c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((*c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(*c);
        }
    }
    return out;
}

std::optional<std::wstring> LongPath(std::string_view utf8Path) {
    auto wide = WideFromUtf8(utf8Path);
    // A zero character would end the path early at c_str(), and the call would then act on a
    // different, shorter name.
    if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
    // Comes before the prefix tests, so that "//?/C:/x" is recognised too, and because the system
    // does not turn "/" into "\" in a path that starts with "\\?\".
    for (wchar_t& c : *wide) {
        if (c == L'/') c = L'\\';
    }
    if (wide->starts_with(L"\\\\?\\") || wide->starts_with(L"\\\\.\\")) return wide;
    // With no buffer the call returns the size needed including the final zero; with one, the
    // length without it. "C:\a" gives 5, then 4. A second result that is not smaller means the
    // path grew in between, as when another thread changes the current folder, and the buffer was
    // not filled.
    const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    full.resize(length);
    // A device name ("NUL", "CON") comes back as "\\.\NUL": the system's own name for it.
    if (full.starts_with(L"\\\\.\\")) return full;
    // Must follow the device test, since a device path also starts with two backslashes.
    // "\\server\share\f" becomes "\\?\UNC\server\share\f".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

int ErrorNumberOf(DWORD systemError) {
    switch (systemError) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_DRIVE_LOCKED:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which the MinGW headers lack
            return EDQUOT;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_CANT_RESOLVE_FILENAME:
        case 681:  // ERROR_STOPPED_ON_SYMLINK, likewise
            return ELOOP;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_SEM_TIMEOUT:
            return ETIMEDOUT;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_CALL_NOT_IMPLEMENTED:
            return ENOSYS;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_HANDLE:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        // An unlisted error still reads as a failure and never as 0.
        default:
            return EIO;
    }
}

int LastErrorNumber() { return ErrorNumberOf(GetLastError()); }

int DescriptorOf(HANDLE handle) {
    // Binary mode keeps the runtime from translating line ends. After this call the handle is no
    // longer the caller's to close, whether it succeeded or not.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd) {
    // The descriptor still owns the handle, so callers must not close it. A negative descriptor is
    // kept from the runtime, which treats a bad one as an invalid parameter.
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace piko::win
