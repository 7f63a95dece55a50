// What every Windows side of the platform's interfaces shares: names between the engine's UTF-8
// and the system's UTF-16, paths in the form that reaches past MAX_PATH, the system's errors as
// the error numbers the engine reports, and handles as the descriptors the engine holds.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace piko::win {

// UTF-16 as UTF-8. A lone surrogate, which NTFS allows in a name, is kept as the three bytes
// generalised UTF-8 gives it, so that the name opens again; to the engine such a name is no valid
// UTF-8, as a name of undecodable bytes on Linux.
std::string Utf8FromWide(std::wstring_view wide);

// The inverse; nothing for bytes that are not (generalised) UTF-8, which name no file here.
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

// The path as the wide functions take it beyond MAX_PATH: made absolute against the current
// folder, "/" as "\", and "\\?\" (or "\\?\UNC\") in front. A device path ("\\.\...") and a
// device name ("NUL", "CON") stay as the system names them. Nothing when the path is no UTF-8.
std::optional<std::wstring> LongPath(std::string_view utf8Path);

// The error number (errno.h) that the engine tells a failure of the system's by.
int ErrorNumberOf(DWORD systemError);
// GetLastError() as that error number.
int LastErrorNumber();

// A descriptor of the C runtime that owns the handle (closing it closes the handle); -1 with the
// handle closed when the runtime has no descriptor left.
int DescriptorOf(HANDLE handle);
// The handle behind a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int fd);

}  // namespace piko::win
