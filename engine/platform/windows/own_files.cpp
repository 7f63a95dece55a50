// The files of the program's own on Windows (file_system.h's last section): made, named and
// removed relative to an open folder's handle, so that a long or renamed path never matters once
// the folder is open. Windows has no unnamed files: a file that is to vanish with its handle is
// made under a fresh name and marked for deletion, a mark that giving it a name takes back.
#include "own_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "error_numbers.h"
#include "file_system.h"
#include "windows_support.h"

#ifndef STATUS_DELETE_PENDING
#define STATUS_DELETE_PENDING static_cast<NTSTATUS>(0xC0000056L)
#endif
#ifndef STATUS_OBJECT_NAME_COLLISION
#define STATUS_OBJECT_NAME_COLLISION static_cast<NTSTATUS>(0xC0000035L)
#endif
#ifndef STATUS_FILE_IS_A_DIRECTORY
#define STATUS_FILE_IS_A_DIRECTORY static_cast<NTSTATUS>(0xC00000BAL)
#endif
#ifndef STATUS_NOT_A_DIRECTORY
#define STATUS_NOT_A_DIRECTORY static_cast<NTSTATUS>(0xC0000103L)
#endif

namespace piko {

namespace win {

int ErrorOfStatus(NTSTATUS status) {
    switch (status) {
        case STATUS_DELETE_PENDING:
            return ENOENT;
        case STATUS_OBJECT_NAME_COLLISION:
            return EEXIST;
        case STATUS_FILE_IS_A_DIRECTORY:
            return EISDIR;
        case STATUS_NOT_A_DIRECTORY:
            return ENOTDIR;
        default:
            return ErrorNumberOf(RtlNtStatusToDosError(status));
    }
}

std::optional<HANDLE> OpenInFolder(HANDLE folder, std::string_view name, ACCESS_MASK access,
                                   ULONG share, ULONG disposition, ULONG options, int& error) {
    const auto wide = WideFromUtf8(name);
    // A name is one entry: never a path, nor a stream of a file ("doc.fk:x").
    if (!wide || wide->empty() || wide->size() > SHRT_MAX / sizeof(wchar_t) ||
        wide->find_first_of(L"\\/:") != std::wstring::npos || *wide == L"." || *wide == L"..") {
        error = ENOENT;
        return std::nullopt;
    }
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<wchar_t*>(wide->c_str());
    objectName.Length = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        error = ErrorOfStatus(status);
        return std::nullopt;
    }
    return handle;
}

int MarkForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        return 0;
    }
    return LastErrorNumber();
}

int RenameOpen(HANDLE file, HANDLE folder, std::string_view name, bool replace, bool marked) {
    const auto wide = WideFromUtf8(name);
    if (!wide || wide->empty() || wide->find_first_of(L"\\/:") != std::wstring::npos) {
        return ENOENT;
    }
    // The native call, since SetFileInformationByHandle makes a name relative to a folder
    // absolute on some systems.
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + wide->size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<DWORD>(wide->size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, wide->data(), rename->FileNameLength);
    if (marked) {
        if (const int err = MarkForDeletion(file, false)) return err;
    }
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtSetInformationFile(file, &io, rename, static_cast<ULONG>(bytes), FileRenameInformation);
    if (NT_SUCCESS(status)) return 0;
    if (marked) MarkForDeletion(file, true);
    return ErrorOfStatus(status);
}

std::optional<std::string> LeafNameOf(HANDLE file) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(file, FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size()))) {
        return std::nullopt;
    }
    const std::wstring_view path(info->FileName, info->FileNameLength / sizeof(wchar_t));
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring_view leaf = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    if (leaf.empty()) return std::nullopt;
    return Utf8FromWide(leaf);
}

}  // namespace win

namespace fs {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenameRetryMilliseconds = 50;

Opened Adopt(std::optional<HANDLE> handle, int error) {
    if (!handle) return Opened{UniqueFd(), Error::System(error)};
    const int fd = win::DescriptorOf(*handle);
    if (fd < 0) return Opened{UniqueFd(), Error::System(EMFILE)};
    return Opened{UniqueFd(fd), Error()};
}

HANDLE FolderHandle(int folderFd) { return win::HandleOf(folderFd); }

std::optional<HANDLE> OpenFolderPath(const std::wstring& path, DWORD access, int& error) {
    const HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win::LastErrorNumber();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        error = ENOTDIR;
        return std::nullopt;
    }
    return handle;
}

Kind KindOf(DWORD attributes, DWORD tag) {
    // A link is the entry itself here, neither file nor folder, as an entry not followed is.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag)) {
        return Kind::Other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

}  // namespace

// Listing rights first (a folder so opened can be synced where the system allows it), then
// only what opening names in it needs.
Opened OpenFolderToWriteIn(const std::string& path) {
    const auto wide = win::LongPath(path);
    if (!wide) return Opened{UniqueFd(), Error::System(ENOENT)};
    int error = 0;
    auto handle = OpenFolderPath(
        *wide, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, error);
    if (!handle && error == EACCES) {
        handle = OpenFolderPath(*wide, FILE_READ_ATTRIBUTES | SYNCHRONIZE, error);
    }
    return Adopt(handle, error);
}

Opened CreateUnnamedAt(int, std::uint32_t) { return Opened{UniqueFd(), Error::System(EOPNOTSUPP)}; }

bool LacksUnnamedFiles(const Error& error) {
    const int err = error.number();
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT;
}

// Open for everything a file of the program's own is used for: written, read back, named,
// removed, and given the security of the file it replaces (its owner too, where this user may
// give it one). Its rights are those its folder gives new files, whatever the permission bits;
// others may read it (as a POSIX file of 0644) but never write into it.
Opened CreateNewAt(int folderFd, const char* name, std::uint32_t) {
    constexpr ACCESS_MASK kAccess =
        GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;
    int error = 0;
    for (const ACCESS_MASK extra : {ACCESS_MASK{WRITE_OWNER}, ACCESS_MASK{0}}) {
        auto handle = win::OpenInFolder(FolderHandle(folderFd), name, kAccess | extra,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
                                        FILE_NON_DIRECTORY_FILE, error);
        if (handle || error != EACCES) return Adopt(handle, error);
    }
    return Opened{UniqueFd(), Error::System(error)};
}

// Windows has no unnamed files to link: the file given a name is one of the program's own, made
// under a fresh name and marked for deletion, and the name is its new one.
Error LinkOpenAt(int fd, int folderFd, const char* name) {
    const int err = win::RenameOpen(win::HandleOf(fd), FolderHandle(folderFd), name, false, true);
    return err == 0 ? Error() : Error::System(err);
}

// A file that another program has just opened without letting it be deleted (a virus scanner, an
// indexer looking at the new file or the old one) refuses the rename for a moment: it is tried
// again for about a second before the refusal is the answer.
Error RenameAt(int folderFd, const char* from, const char* to) {
    int error = 0;
    const auto handle = win::OpenInFolder(FolderHandle(folderFd), from, DELETE, kShareAll,
                                          FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (!handle) return Error::System(error);
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (attempt > 0) Sleep(kRenameRetryMilliseconds);
        error = win::RenameOpen(*handle, FolderHandle(folderFd), to, true, false);
        if (error != EACCES && error != EBUSY) break;
    }
    CloseHandle(*handle);
    return error == 0 ? Error() : Error::System(error);
}

Error RemoveAt(int folderFd, const char* name) {
    int error = 0;
    const auto handle =
        win::OpenInFolder(FolderHandle(folderFd), name, DELETE, kShareAll, FILE_OPEN,
                          FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE, error);
    if (!handle) return Error::System(error);
    error = win::MarkForDeletion(*handle, true);
    CloseHandle(*handle);
    return error == 0 ? Error() : Error::System(error);
}

std::optional<Entry> LookAtEntry(int folderFd, const char* name) {
    int error = 0;
    const auto handle = win::OpenInFolder(FolderHandle(folderFd), name, FILE_READ_ATTRIBUTES,
                                          kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (!handle) {
        errno = error;
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool known =
        GetFileInformationByHandle(*handle, &info) &&
        GetFileInformationByHandleEx(*handle, FileAttributeTagInfo, &tag, sizeof tag);
    if (!known) errno = win::LastErrorNumber();
    CloseHandle(*handle);
    if (!known) return std::nullopt;
    const Kind kind = KindOf(info.dwFileAttributes, tag.ReparseTag);
    const Identity identity{info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return Entry{kind, identity, kind == Kind::File ? size : 0};
}

// Positioned reads and writes on a handle opened for synchronous use: they move its file
// pointer, which nothing that uses them relies on.
Error WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    const HANDLE handle = win::HandleOf(fd);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
        DWORD done = 0;
        if (!WriteFile(handle, data, want, &done, &at))
            return Error::System(win::LastErrorNumber());
        if (done == 0) return Error::System(EIO);
        data += done;
        size -= done;
        offset += done;
    }
    return Error();
}

long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    DWORD done = 0;
    if (ReadFile(win::HandleOf(fd), buffer, want, &done, &at)) return static_cast<long>(done);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = win::LastErrorNumber();
    return -1;
}

// A folder cannot be flushed by a handle without write rights: told as EBADF, as for a POSIX
// folder opened only to look things up in it.
Error Sync(int fd) {
    const HANDLE handle = win::HandleOf(fd);
    if (FlushFileBuffers(handle)) return Error();
    const int err = win::LastErrorNumber();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error::System(EBADF);
    }
    return Error::System(err);
}

}  // namespace fs

}  // namespace piko
