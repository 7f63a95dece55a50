// The writing side of the door on Windows: the destination opened as the system finds it (links
// followed), shared for reading, writing and deleting so that nothing else is kept out, and never
// truncated; a named pipe made non-blocking, so that a write that waits for its reader can be
// stopped.
#include "file_system_write.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "error_numbers.h"
#include "own_files.h"
#include "windows_support.h"

namespace piko::fs {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A non-blocking pipe that takes nothing is asked again this soon: it has nothing to wait on.
constexpr int kPipeRetryMilliseconds = 5;
// The most a pipe is offered at once.
constexpr DWORD kPipeChunk = 64 * 1024;

bool StartsWithFolded(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// The first separator that ends a path's root ("C:", "C:\", "\\server\share\"), so that a folder
// is never cut above it.
std::size_t RootLength(const std::string& path) {
    // "\\?\C:\" and "\\.\C:\" are a drive's root too.
    const std::size_t drive = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                                      (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])
                                  ? 4
                                  : 0;
    if (path.size() < drive + 2 || path[drive + 1] != ':') return 0;
    return path.size() >= drive + 3 && IsSeparator(path[drive + 2]) ? drive + 3 : drive + 2;
}

std::size_t LastSeparator(const std::string& path) {
    const std::size_t at = path.find_last_of("/\\");
    const std::size_t root = RootLength(path);
    if (root > 0 && (at == std::string::npos || at < root)) return root - 1;
    return at;
}

bool IsPipe(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_PIPE; }

// "CON" names the console, which a write reaches as its output.
std::wstring DeviceForWriting(const std::wstring& path) {
    if (StartsWithFolded(path, L"\\\\.\\CON") && path.size() == 7) return L"CONOUT$";
    return path;
}

// Why a destination did not open: a pipe without a server, or whose instances are all taken, is
// refused at once, as a FIFO that nothing reads (it is never made as a file); a folder of that
// name is EISDIR.
int OpenFailure(const std::wstring& path) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_INVALID_NAME) return EINVAL;
    const int err = win::ErrorNumberOf(failure);
    if (StartsWithFolded(path, L"\\\\.\\pipe\\") && (err == ENOENT || failure == ERROR_PIPE_BUSY)) {
        return ENXIO;
    }
    if (err == EACCES) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
    }
    return err;
}

// The last name of a path in the long form, past its root.
std::wstring_view LastName(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L'\\');
    return at == std::wstring::npos ? std::wstring_view(path)
                                    : std::wstring_view(path).substr(at + 1);
}

// A read-only file takes no writing, whoever asks: the system refuses to open one for writing,
// except where it does not keep the attribute itself (Wine run by root).
int RefusedForWriting(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        return 0;
    }
    const DWORD attributes = info.dwFileAttributes;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
               ? EACCES
               : 0;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FolderOfPath(const std::string& path) {
    const std::size_t at = LastSeparator(path);
    if (at == std::string::npos) return ".";
    // A drive's root keeps its separator ("C:\"); "C:name" is in that drive's current folder.
    if (at + 1 == RootLength(path)) return path.substr(0, at + 1);
    return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::string LeafOfPath(const std::string& path) {
    const std::size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (IsSeparator(folder.back()) || folder.back() == ':')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

std::string PathAsReached(const std::string& path) {
    const auto wide = win::LongPath(path);
    return wide ? win::Utf8FromWide(*wide) : path;
}

// A name no file can have ("a?b.fk") or that names a stream of a file ("doc.fk:x") is refused
// at once: it would be refused only at the commit otherwise, when the new document takes it.
Opened OpenForWriting(const std::string& path, bool create) {
    const auto wide = win::LongPath(path);
    if (!wide) return Opened{UniqueFd(), Error::System(ENOENT)};
    if (!wide->starts_with(L"\\\\.\\") && LastName(*wide).find(L':') != std::wstring_view::npos) {
        return Opened{UniqueFd(), Error::System(EINVAL)};
    }
    const std::wstring target = DeviceForWriting(*wide);
    // The console's output takes no other right than writing.
    const DWORD access =
        target == L"CONOUT$" ? GENERIC_WRITE : GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    const HANDLE handle =
        CreateFileW(target.c_str(), access, kShareAll, nullptr,
                    create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Opened{UniqueFd(), Error::System(OpenFailure(*wide))};
    if (const int err = RefusedForWriting(handle)) {
        CloseHandle(handle);
        return Opened{UniqueFd(), Error::System(err)};
    }
    if (IsPipe(handle)) {
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        SetNamedPipeHandleState(handle, &mode, nullptr, nullptr);
    }
    const int fd = win::DescriptorOf(handle);
    if (fd < 0) return Opened{UniqueFd(), Error::System(EMFILE)};
    return Opened{UniqueFd(fd), Error()};
}

// Only a file on a disk is a file or a folder; its permission bits are what its read-only
// attribute says, and it has neither owner nor group ids.
std::optional<Status> StatusOfOpen(int fd) {
    const HANDLE handle = win::HandleOf(fd);
    const DWORD type = GetFileType(handle);
    Status status;
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
            errno = win::LastErrorNumber();
            return std::nullopt;
        }
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = win::LastErrorNumber();
        return std::nullopt;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.identity = Identity{info.dwVolumeSerialNumber,
                               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    status.kind = folder ? Kind::Folder : Kind::File;
    status.size = folder ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.links = info.nNumberOfLinks;
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    status.permissions = (folder ? 0777 : 0666) & (readOnly ? ~0222U : ~0U);
    return status;
}

bool IsLink(const std::string& path) {
    const auto wide = win::LongPath(path);
    if (!wide) return false;
    const HANDLE handle =
        CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool link =
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(tag.ReparseTag);
    CloseHandle(handle);
    return link;
}

std::optional<std::string> PathOfOpen(int fd) {
    const HANDLE handle = win::HandleOf(fd);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return win::Utf8FromWide(path);
        }
        path.resize(length);
    }
}

// A rename over the file takes its name away: it needs the right to delete it, and no other
// program may have it open without letting it be deleted. Both are what an open for deletion
// asks. A file of several hard links is written over, so that each of them shows the new
// document, as Windows users expect of a file they edit.
RenameFacts RenameFactsOf(int, int fileFd) {
    RenameFacts facts;
    const HANDLE file = win::HandleOf(fileFd);
    const HANDLE deletable = ReOpenFile(file, DELETE, kShareAll, 0);
    if (deletable == INVALID_HANDLE_VALUE) {
        facts.fileStaysNamed = true;
    } else {
        CloseHandle(deletable);
    }
    BY_HANDLE_FILE_INFORMATION info;
    facts.linksShareChanges = !GetFileInformationByHandle(file, &info) || info.nNumberOfLinks > 1;
    return facts;
}

bool MayActOnOthersFiles() { return false; }

UserId ThisUser() { return 0; }

// A pipe made non-blocking takes what fits, or (Wine) only a write that fits whole: less is
// offered until it takes some, and nothing at all is EAGAIN.
long WriteSome(int fd, std::string_view bytes) {
    const HANDLE handle = win::HandleOf(fd);
    const bool pipe = IsPipe(handle);
    DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), pipe ? kPipeChunk : 1U << 30));
    for (;;) {
        DWORD done = 0;
        if (!WriteFile(handle, bytes.data(), want, &done, nullptr)) return -win::LastErrorNumber();
        if (done > 0 || want == 0 || !pipe) return static_cast<long>(done);
        if (want == 1) return -EAGAIN;
        want /= 2;
    }
}

long WriteSomeAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    DWORD done = 0;
    if (!WriteFile(win::HandleOf(fd), data, want, &done, &at)) return -win::LastErrorNumber();
    return static_cast<long>(done);
}

// A pipe has nothing to wait on for room: it is asked again soon.
void WaitWritable(int, int milliseconds) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min(milliseconds, kPipeRetryMilliseconds)));
}

// Room from the start, as the file's allocation; never less than it has, which would cut it. A
// file system that cannot allocate ahead (Wine's) says nothing in advance.
Error Reserve(int fd, std::uint64_t size) {
    const HANDLE handle = win::HandleOf(fd);
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        return Error::System(win::LastErrorNumber());
    }
    if (size <= static_cast<std::uint64_t>(standard.AllocationSize.QuadPart) ||
        size <= static_cast<std::uint64_t>(standard.EndOfFile.QuadPart)) {
        return Error();
    }
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
        return Error();
    }
    const int err = win::LastErrorNumber();
    return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL ? Error() : Error::System(err);
}

Error Truncate(int fd, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(win::HandleOf(fd), FileEndOfFileInfo, &end, sizeof end)) {
        return Error();
    }
    return Error::System(win::LastErrorNumber());
}

// Windows puts no limit on the size of a file a process writes.
std::optional<std::uint64_t> FileSizeLimit() { return std::nullopt; }

// Windows' locks bind every program: while one export writes its copy over the document,
// other programs' reads and writes of it wait or fail, and a second export waits for the lock.
Error TryLock(int fd) {
    OVERLAPPED whole{};
    if (LockFileEx(win::HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole)) {
        return Error();
    }
    const DWORD failure = GetLastError();
    if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) {
        return Error::System(EWOULDBLOCK);
    }
    return Error::System(win::ErrorNumberOf(failure));
}

void Unlock(int fd) {
    OVERLAPPED whole{};
    UnlockFileEx(win::HandleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
}

}  // namespace piko::fs
