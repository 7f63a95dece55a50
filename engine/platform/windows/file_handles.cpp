#include "file_handles.h"

#include <cerrno>

#include "error_numbers.h"
#include "windows_support.h"

#ifndef STATUS_NOT_A_DIRECTORY
#define STATUS_NOT_A_DIRECTORY static_cast<NTSTATUS>(0xC0000103L)
#endif
#ifndef STATUS_FILE_IS_A_DIRECTORY
#define STATUS_FILE_IS_A_DIRECTORY static_cast<NTSTATUS>(0xC00000BAL)
#endif
#ifndef STATUS_DELETE_PENDING
#define STATUS_DELETE_PENDING static_cast<NTSTATUS>(0xC0000056L)
#endif
#ifndef STATUS_TOO_MANY_OPENED_FILES
#define STATUS_TOO_MANY_OPENED_FILES static_cast<NTSTATUS>(0xC000011FL)
#endif

namespace piko::fs::handles {

int Fail(int number) {
    errno = number;
    return number;
}

namespace {

int ErrorOfStatus(NTSTATUS status) {
    switch (status) {
        case STATUS_NOT_A_DIRECTORY:
            return ENOTDIR;
        case STATUS_FILE_IS_A_DIRECTORY:
            return EISDIR;
        case STATUS_DELETE_PENDING:
            return ENOENT;
        case STATUS_TOO_MANY_OPENED_FILES:
            return EMFILE;
        default:
            return win::ErrorNumberOf(RtlNtStatusToDosError(status));
    }
}

}  // namespace

// A link, for the scan: a reparse point that stands for another entry (a symbolic link, a
// junction, a mount point). Other reparse points (a cloud file's placeholder, a deduplicated
// file) are the entry itself. One that gives no tag (Wine's, for a host's symbolic link) is
// taken for a link.
bool IsLinkTag(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// What an open handle is: only a file on a disk is a file or a folder.
std::optional<Entry> EntryOf(HANDLE handle) {
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
            errno = win::LastErrorNumber();
            return std::nullopt;
        }
        return Entry{Kind::Other, Identity{}, 0};
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = win::LastErrorNumber();
        return std::nullopt;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const Identity identity{info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return Entry{folder ? Kind::Folder : Kind::File, identity, folder ? 0 : size};
}

// The descriptor that takes over the handle; EMFILE when the runtime has none left.
Opened Adopt(Handle opened) {
    if (opened.handle == INVALID_HANDLE_VALUE) {
        return Opened{UniqueFd(), Error::System(Fail(opened.error))};
    }
    const int fd = win::DescriptorOf(opened.handle);
    if (fd < 0) return Opened{UniqueFd(), Error::System(Fail(EMFILE))};
    return Opened{UniqueFd(fd), Error()};
}

// A path of the system's namespace for devices and pipes ("\\.\COM1", "\\?\pipe\x", "NUL")
// names no file or folder: nothing there is ever opened, since an open can act on it.
bool IsDevicePath(const std::wstring& path) {
    if (path.starts_with(L"\\\\.\\")) return true;
    if (!path.starts_with(L"\\\\?\\")) return false;
    const std::wstring_view rest = std::wstring_view(path).substr(4);
    const bool drive =
        rest.size() >= 2 && rest[1] == L':' &&
        ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
    auto startsWithFolded = [&](std::wstring_view prefix) {
        return rest.size() >= prefix.size() &&
               CompareStringOrdinal(rest.data(), static_cast<int>(prefix.size()), prefix.data(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    return !drive && !startsWithFolded(L"UNC\\") && !startsWithFolded(L"Volume{");
}

// A whole path, opened with the wide function (links followed); `folder` opens folders too.
Handle OpenPath(const std::string& path, DWORD access, bool folder) {
    const auto wide = win::LongPath(path);
    if (!wide) return Handle{INVALID_HANDLE_VALUE, ENOENT};
    if (IsDevicePath(*wide)) return Handle{INVALID_HANDLE_VALUE, -1};
    const HANDLE handle =
        CreateFileW(wide->c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                    folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Handle{handle, win::LastErrorNumber()};
    return Handle{handle, 0};
}

// The open folder's path as the system knows it now, in the form that the wide functions take
// at any length.
std::optional<std::wstring> PathOfFolder(HANDLE folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

namespace {

// A relative path of more than one name (or "." or ".."), as a whole path from the open folder,
// resolved as the system resolves paths.
std::optional<std::string> PathBelow(int folderFd, std::string_view relative) {
    const auto folder = PathOfFolder(win::HandleOf(folderFd));
    if (!folder) return std::nullopt;
    // Without its "\\?\" the path is resolved ("." and ".." among its names) when it is made
    // long again.
    std::wstring_view plain = *folder;
    std::string path;
    if (plain.starts_with(L"\\\\?\\UNC\\")) {
        path = "\\\\";
        plain.remove_prefix(8);
    } else if (plain.starts_with(L"\\\\?\\")) {
        plain.remove_prefix(4);
    }
    path += win::Utf8FromWide(plain);
    path += '\\';
    path += relative;
    return path;
}

}  // namespace

// A relative path of several names is left to PathBelow.
bool IsOneName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// A ":" would name a stream of a file, never an entry of the folder. The system's lookup ignores
// case, as every other program's does on Windows.
Handle OpenRelative(int folderFd, std::string_view name, ACCESS_MASK access, ULONG options) {
    const HANDLE folder = win::HandleOf(folderFd);
    if (folder == INVALID_HANDLE_VALUE) return Handle{INVALID_HANDLE_VALUE, EBADF};
    const auto wide = win::WideFromUtf8(name);
    if (!wide || wide->find_first_of(std::wstring_view(L"\0:", 2)) != std::wstring::npos) {
        return Handle{INVALID_HANDLE_VALUE, ENOENT};
    }
    if (wide->size() > kLongestPathInOneCall) return Handle{INVALID_HANDLE_VALUE, ENAMETOOLONG};
    UNICODE_STRING string;
    string.Buffer = const_cast<wchar_t*>(wide->data());
    string.Length = string.MaximumLength = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &string, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        NtCreateFile(&handle, access, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                     options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) return Handle{INVALID_HANDLE_VALUE, ErrorOfStatus(status)};
    return Handle{handle, 0};
}

Handle OpenAt(int folderFd, std::string_view name, ACCESS_MASK access, Want want) {
    if (IsOneName(name)) {
        const ULONG options = want == Want::File     ? FILE_NON_DIRECTORY_FILE
                              : want == Want::Folder ? FILE_DIRECTORY_FILE
                                                     : 0;
        return OpenRelative(folderFd, name, access, options);
    }
    if (name.empty()) return Handle{INVALID_HANDLE_VALUE, ENOENT};
    const auto path = PathBelow(folderFd, name);
    if (!path) return Handle{INVALID_HANDLE_VALUE, win::LastErrorNumber()};
    return OpenPath(*path, access, want != Want::File);
}

void CloseHandleOf(Handle& opened) {
    if (opened.handle != INVALID_HANDLE_VALUE) CloseHandle(opened.handle);
    opened.handle = INVALID_HANDLE_VALUE;
}

}  // namespace piko::fs::handles
