// What the Windows side of the reading door shares between its files: handles being opened, and
// the system's answers as the door's entries and error numbers.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"

// NtCreateFile's options, which the MinGW headers do not all name.
#ifndef FILE_DIRECTORY_FILE
#define FILE_DIRECTORY_FILE 0x00000001
#endif
#ifndef FILE_NON_DIRECTORY_FILE
#define FILE_NON_DIRECTORY_FILE 0x00000040
#endif
#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif

namespace piko::fs::handles {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr ACCESS_MASK kReadAccess = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
inline constexpr ACCESS_MASK kListAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
inline constexpr ACCESS_MASK kLookupAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
inline constexpr ACCESS_MASK kLookAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// A handle being opened, or why not: an error number, or -1 for a device path (never opened).
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
};

// Sets errno to the number and returns it.
int Fail(int number);

// A link, for the scan: a reparse point that stands for another entry.
bool IsLinkTag(DWORD attributes, DWORD tag);
// What an open handle is; nothing (errno set) when the system cannot say.
std::optional<Entry> EntryOf(HANDLE handle);
// The descriptor that takes over the handle.
Opened Adopt(Handle opened);
void CloseHandleOf(Handle& opened);

// A path in the system's namespace for devices and pipes.
bool IsDevicePath(const std::wstring& path);
// A whole path, opened with the wide function (links followed); `folder` opens folders too.
Handle OpenPath(const std::string& path, DWORD access, bool folder);
// The open folder's path as the system knows it now, in the long form.
std::optional<std::wstring> PathOfFolder(HANDLE folder);

// One name in the open folder, as the system stores it: no separator, not "." or "..".
bool IsOneName(std::string_view name);

// One name in an open folder, opened relative to it (NtCreateFile with `options`), exactly as
// the system stores it.
Handle OpenRelative(int folderFd, std::string_view name, ACCESS_MASK access, ULONG options);

// A name or relative path in the open folder, links followed: for a file, a folder, or either.
enum class Want { File, Folder, Either };
Handle OpenAt(int folderFd, std::string_view name, ACCESS_MASK access, Want want);

}  // namespace piko::fs::handles
