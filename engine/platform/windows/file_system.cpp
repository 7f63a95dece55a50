// The reading side of the door on Windows. Names within an open folder are opened relative to
// its handle (NtCreateFile), exactly as listed, so that a walk of any depth never builds a path;
// whole paths go through the wide functions in their long form. Descriptors are the C runtime's,
// each owning its handle.
#include "file_system.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "error_numbers.h"
#include "file_handles.h"
#include "windows_support.h"

namespace piko::fs {

using namespace handles;

namespace {

// What the handle is, and the handle closed.
std::optional<Entry> LookAndClose(Handle opened) {
    if (opened.handle == INVALID_HANDLE_VALUE) {
        if (opened.error < 0) return Entry{Kind::Other, Identity{}, 0};
        Fail(opened.error);
        return std::nullopt;
    }
    const auto entry = EntryOf(opened.handle);
    const int err = errno;
    CloseHandleOf(opened);
    errno = err;
    return entry;
}

Error NotAFileError(Kind kind) {
    return kind == Kind::Folder ? Error::System(EISDIR) : Error::NotRegularFile();
}

// The file behind an opened handle, or why it is not read (a handle that is on no regular file
// is closed unread).
OpenedFile Describe(Handle opened) {
    OpenedFile file;
    if (opened.handle == INVALID_HANDLE_VALUE) {
        file.error = opened.error < 0 ? Error::NotRegularFile() : Error::System(Fail(opened.error));
        return file;
    }
    const auto entry = EntryOf(opened.handle);
    if (!entry || entry->kind != Kind::File) {
        file.error = entry ? NotAFileError(entry->kind) : Error::System(errno);
        CloseHandleOf(opened);
        return file;
    }
    Opened adopted = Adopt(opened);
    file.fd = std::move(adopted.fd);
    file.error = adopted.error;
    file.entry = *entry;
    return file;
}

// A folder opened by its path, links followed; ENOTDIR for anything else.
Opened OpenFolderPath(const std::string& path, DWORD access) {
    Handle opened = OpenPath(path, access, true);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        return Opened{UniqueFd(), Error::System(Fail(opened.error < 0 ? ENOTDIR : opened.error))};
    }
    const auto entry = EntryOf(opened.handle);
    if (!entry || entry->kind != Kind::Folder) {
        const int err = entry ? ENOTDIR : errno;
        CloseHandleOf(opened);
        return Opened{UniqueFd(), Error::System(Fail(err))};
    }
    return Adopt(opened);
}

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = fd;
}

std::optional<Entry> Look(const std::string& path) {
    return LookAndClose(OpenPath(path, kLookAccess, true));
}

std::optional<Entry> LookAt(int folderFd, const char* name) {
    return LookAndClose(OpenAt(folderFd, name, kLookAccess, Want::Either));
}

Opened OpenFolder(const std::string& path) { return OpenFolderPath(path, kListAccess); }

bool MarkedHidden(const std::string& path) {
    auto wide = win::LongPath(path);
    if (!wide || IsDevicePath(*wide)) return false;
    // A path that ends in a separator names the folder before it.
    while (wide->ends_with(L'\\') && !wide->ends_with(L":\\")) wide->pop_back();
    // A drive's root folder has both attributes, which hide nothing from anyone.
    if (wide->ends_with(L":\\") || wide->ends_with(L":") ||
        (wide->starts_with(L"\\\\?\\UNC\\") &&
         std::count(wide->begin(), wide->end(), L'\\') <= 5)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

Opened OpenFolderForLookup(const std::string& path) { return OpenFolderPath(path, kLookupAccess); }

OpenedFile OpenFileAt(int folderFd, const char* name, bool knownRegular) {
    if (!knownRegular) {
        const auto entry = LookAt(folderFd, name);
        if (!entry) {
            OpenedFile file;
            file.error = Error::System(errno);
            return file;
        }
        if (entry->kind != Kind::File) {
            OpenedFile file;
            file.error = NotAFileError(entry->kind);
            return file;
        }
    }
    return Describe(OpenAt(folderFd, name, kReadAccess, Want::File));
}

OpenedFile OpenFile(const std::string& path) {
    if (const auto entry = Look(path); entry && entry->kind != Kind::File) {
        OpenedFile file;
        file.error = NotAFileError(entry->kind);
        return file;
    }
    return Describe(OpenPath(path, kReadAccess, false));
}

namespace {
// Large enough for a few hundred names per read.
constexpr std::size_t kListingBlock = 32 * 1024;
}  // namespace

FolderReader::FolderReader() : buffer_(new char[kListingBlock]) {}

void FolderReader::Start(int folderFd) {
    fd_ = folderFd;
    error_ = 0;
    at_ = end_ = 0;
}

bool FolderReader::Next(ListedEntry& entry) {
    for (;;) {
        if (at_ == end_) {
            if (fd_ < 0) return false;
            // The first read of a listing begins at its start, whatever the handle read before.
            const FILE_INFO_BY_HANDLE_CLASS kind =
                end_ == 0 ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
            if (!GetFileInformationByHandleEx(win::HandleOf(fd_), kind, buffer_.get(),
                                              kListingBlock)) {
                const DWORD err = GetLastError();
                error_ = err == ERROR_NO_MORE_FILES ? 0 : win::ErrorNumberOf(err);
                fd_ = -1;
                return false;
            }
            at_ = 0;
            end_ = kListingBlock;
        }
        const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.get() + at_);
        at_ = d->NextEntryOffset == 0 ? end_ : at_ + d->NextEntryOffset;
        const std::wstring_view wide(d->FileName, d->FileNameLength / sizeof(wchar_t));
        if (wide == L"." || wide == L"..") continue;
        name_ = win::Utf8FromWide(wide);
        ListedType type = ListedType::File;
        if (IsLinkTag(d->FileAttributes, d->EaSize)) {
            type = ListedType::Link;
        } else if ((d->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            type = ListedType::Folder;
        }
        entry = ListedEntry{name_, type, static_cast<std::uint64_t>(d->FileId.QuadPart)};
        return true;
    }
}

Opened OpenSubfolderAt(int parentFd, const char* name, bool lookupOnly) {
    const ACCESS_MASK access = lookupOnly ? kLookupAccess : kListAccess;
    if (!IsOneName(name)) return Opened{UniqueFd(), Error::System(Fail(ENOENT))};
    Handle opened =
        OpenRelative(parentFd, name, access, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        return Opened{UniqueFd(), Error::System(Fail(opened.error))};
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(opened.handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        const int err = win::LastErrorNumber();
        CloseHandleOf(opened);
        return Opened{UniqueFd(), Error::System(Fail(err))};
    }
    if (IsLinkTag(tag.FileAttributes, tag.ReparseTag)) {
        CloseHandleOf(opened);
        return Opened{UniqueFd(), Error::System(Fail(ELOOP))};
    }
    // Only a folder on a disk: a system may open a pipe in spite of the folder asked for.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        GetFileType(opened.handle) != FILE_TYPE_DISK) {
        CloseHandleOf(opened);
        return Opened{UniqueFd(), Error::System(Fail(ENOTDIR))};
    }
    return Adopt(opened);
}

std::optional<Entry> LookAtOpen(int fd) {
    const HANDLE handle = win::HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(EBADF);
        return std::nullopt;
    }
    return EntryOf(handle);
}

Opened OpenFolderAbove(int folderFd, std::uint32_t levels) {
    auto path = PathOfFolder(win::HandleOf(folderFd));
    if (!path) return Opened{UniqueFd(), Error::System(Fail(win::LastErrorNumber()))};
    // "\\?\C:\a\b" or "\\?\UNC\server\share\a\b": the root is never climbed past, as ".." of a
    // root is the root.
    const std::size_t rootEnd = path->starts_with(L"\\\\?\\UNC\\")
                                    ? path->find(L'\\', path->find(L'\\', 8) + 1)
                                    : path->find(L'\\', 4);
    for (; levels > 0; --levels) {
        const std::size_t slash = path->rfind(L'\\');
        if (slash == std::wstring::npos || rootEnd == std::wstring::npos || slash <= rootEnd) {
            if (rootEnd != std::wstring::npos) path->resize(rootEnd + 1);
            break;
        }
        path->resize(slash);
    }
    return OpenFolderPath(win::Utf8FromWide(*path), kListAccess);
}

OpenedFile OpenFileBeneath(int, const std::string&) {
    OpenedFile file;
    file.error = Error::System(Fail(ENOSYS));
    return file;
}

long Read(int fd, char* buffer, std::size_t size) {
    const HANDLE handle = win::HandleOf(fd);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle, buffer, want, &got, nullptr)) return static_cast<long>(got);
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
    Fail(win::ErrorNumberOf(err));
    return -1;
}

std::int64_t Seek(int fd, std::int64_t offset, int whence) {
    const DWORD method = whence == SEEK_CUR   ? FILE_CURRENT
                         : whence == SEEK_END ? FILE_END
                                              : FILE_BEGIN;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(win::HandleOf(fd), distance, &at, method)) {
        Fail(win::LastErrorNumber());
        return -1;
    }
    return at.QuadPart;
}

Opened Duplicate(int fd) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), win::HandleOf(fd), GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
        return Opened{UniqueFd(), Error::System(Fail(win::LastErrorNumber()))};
    }
    return Adopt(Handle{copy, 0});
}

void Close(int fd) {
    if (fd >= 0) ::_close(fd);
}

}  // namespace piko::fs
