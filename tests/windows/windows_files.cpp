// test_support.h's files, folders, environment and open files on Windows, snapshot.h's
// snapshots, and the Windows tests' own.
#include "windows_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "snapshot.h"
#include "windows_support.h"

namespace piko::test {

namespace {

// Builds file trees for tests, records their state and finds which of their files this process
// holds open. Paths arrive as UTF-8, go through WidePath for the system calls and come back
// through Utf8. A test can take a snapshot before and after an action and compare the two maps,
// whose keys are paths relative to the root. OpenFilesBelow instead walks this process's handle
// values and compares the path of each disk file with the folder's. TempDir and ScopedEnvironment
// undo their changes in their destructors.
std::string Utf8(const std::wstring& wide) { return win::Utf8FromWide(wide); }

// Removes a folder and everything in it; a link is removed itself, never what it leads to.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // A read-only file cannot be deleted until that attribute is gone.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const DWORD attributes = found.dwFileAttributes;
            const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Only a real folder is entered. A folder link skips the recursion but still reaches
            // RemoveDirectoryW, which removes the link and leaves its target's files alone.
            if (isFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) RemoveTree(path);
            if (isFolder) {
                RemoveDirectoryW(path.c_str());
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Without a value the variable is removed from both copies: the null pointer does it for the
// system's, the empty string for the C runtime's. An empty value therefore also reads as unset
// through getenv.
void PutEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wideName = *win::WideFromUtf8(name);
    const auto wideValue = value ? win::WideFromUtf8(*value) : std::nullopt;
    SetEnvironmentVariableW(wideName.c_str(), wideValue ? wideValue->c_str() : nullptr);
    // The C runtime keeps a copy of its own, which getenv reads.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0) throw std::runtime_error("no temporary folder");
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        // GetTempPathW ends its path with a backslash, so the name follows directly.
        const std::wstring folder =
            std::wstring(base, length) + L"piko-test-" + std::to_wstring(random());
        // path_ stays empty until a folder was really created, which is what ends the loop and
        // what the check after it reads.
        if (CreateDirectoryW(folder.c_str(), nullptr)) path_ = Utf8(folder);
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() { RemoveTree(WidePath(path_)); }

// "\\" as the system's own paths have it (GetTempPathW gives a TMP of "C:/x" as "C:\\x").
std::string TempDir::operator/(const std::string& relative) const {
    return path_ + "\\" + relative;
}

std::wstring WidePath(const std::string& path) {
    const auto wide = win::LongPath(path);
    // This marks the running test as failed but does not stop it: the caller goes on with an empty
    // path.
    if (!wide) {
        ADD_FAILURE() << "no wide path for " << path;
        return std::wstring();
    }
    return *wide;
}

void MakeFolders(const std::string& path) {
    const std::wstring wide = WidePath(path);
    // Every folder from the drive's root down ("\\?\C:\" is 7 characters).
    for (std::size_t at = wide.find(L'\\', 7);; at = wide.find(L'\\', at + 1)) {
        // For "\\?\C:\x\y" the first part is "\\?\C:\x". Then no backslash is left, at is npos,
        // and substr gives the whole path, so the last folder is made by the same lines.
        const std::wstring part = wide.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("cannot make the folder " + Utf8(part));
        }
        // The end is tested after the creation, not in the loop's head, so that the last folder is
        // made. Going on would be wrong as well: npos + 1 is 0, and the search would start over.
        if (at == std::wstring::npos) break;
    }
}

// A test reads and writes its files while the export holds them open, as any other program may.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void WriteFile(const std::string& path, const std::string& bytes) {
    const std::wstring wide = WidePath(path);
    // The parent is cut from the wide form, where a backslash is the only separator looked for;
    // callers such as LinkTree pass names with "/" in them.
    MakeFolders(Utf8(wide.substr(0, wide.rfind(L'\\'))));
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    // The write must succeed and take every byte; the result is kept so that the handle is closed
    // before anything is thrown.
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char block[64 * 1024];
    DWORD got = 0;
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // The value is read before PutEnvironment runs, since the pointer from getenv may not outlive
    // a change of the variable. If the variable is not set, previous_ stays empty and the
    // destructor removes it again.
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    PutEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { PutEnvironment(name_, previous_); }

// The first argument is ignored: the option comes back as it is, with nothing joined to it.
std::string WithSanitizerOption(const char*, const std::string& option) { return option; }

namespace {
// Called in the initializer below, so the folder exists before TMP names it. It returns its own
// argument, which must outlive the use.
const std::string& Made(const std::string& folder) {
    MakeFolders(folder);
    return folder;
}
}  // namespace

TemporaryFolderFor::TemporaryFolderFor(const std::string& folder) : tmpdir_("TMP", Made(folder)) {}

bool MakeLink(const std::string& link, const std::string& target, bool folder) {
    const auto wideTarget = win::WideFromUtf8(target);
    if (!wideTarget) return false;
    // Windows fixes at creation whether a link is for a folder or a file, so the caller has to
    // say. The second flag lets an account without the symbolic link privilege make links where
    // developer mode is on.
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // The target is passed without the long form, so a relative one such as "..\elsewhere" stays
    // relative to the link's own folder.
    if (!CreateSymbolicLinkW(WidePath(link).c_str(), wideTarget->c_str(), flags)) return false;
    // A reported success is not enough: the new entry must also show as a reparse point.
    const DWORD attributes = GetFileAttributesW(WidePath(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void AddAttributes(const std::string& path, DWORD attributes) {
    const std::wstring wide = WidePath(path);
    const DWORD now = GetFileAttributesW(wide.c_str());
    // The new attributes are added to those already there, which stay set.
    if (now == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(wide.c_str(), now | attributes)) {
        throw std::runtime_error("cannot set the attributes of " + path);
    }
}

std::optional<std::string> LinkTree(const TempDir& dir) {
    // A tree named by the variable is used as it stands, and nothing is written to dir. An empty
    // value counts as not set.
    if (const char* made = std::getenv("PIKO_LINK_TREE"); made != nullptr && *made != '\0') {
        return std::string(made);
    }
    WriteFile(dir / "elsewhere/Item.dat", "outside\thttp://outside/\r\n");
    WriteFile(dir / "page.dat", "linked\thttp://linked/\r\n");
    WriteFile(dir / "tree/a/Item.dat", "a\thttp://a/\r\n");
    MakeFolders(dir / "tree/b");
    // Both targets lie outside "tree": from "tree", "..\elsewhere" is the folder beside it, and
    // from "tree/b", "..\..\page.dat" is the file beside "tree". If either link cannot be made,
    // the caller gets no tree.
    if (!MakeLink(dir / "tree/c", "..\\elsewhere", true) ||
        !MakeLink(dir / "tree/b/Item.dat", "..\\..\\page.dat", false)) {
        return std::nullopt;
    }
    return dir.path();
}

namespace {

// One entry and, for a folder, everything below it; a link is the link itself.
void SnapshotAt(const std::wstring& path, const std::string& name, Snapshot& snapshot) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // This call describes a link, not its target. An entry that is not there is left out of the
    // snapshot, so a deleted file shows as a missing key.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    EntryState state;
    // The mode field carries the Windows attribute bits here, not Unix permissions.
    state.mode = static_cast<mode_t>(data.dwFileAttributes);
    const std::uint64_t written = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
    // A file time counts steps of 100 ns, 10,000,000 to the second. 25,000,003 steps become 2 s
    // and 5,000,003 * 100 = 500,000,300 ns. The count starts in 1601, so the seconds are not Unix
    // time.
    state.mtimeSec = static_cast<std::int64_t>(written / 10000000);
    state.mtimeNsec = static_cast<std::int64_t>(written % 10000000) * 100;
    const DWORD attributes = data.dwFileAttributes;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder && !link) state.content = ReadFile(Utf8(path));
    snapshot[name] = state;
    // A link is recorded but not entered, so a link to a folder above it cannot make the recursion
    // endless.
    if (!folder || link) return;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring child = found.cFileName;
        if (child == L"." || child == L"..") continue;
        // Keys are joined with "/" from the root's ".", for example "./a/Item.dat".
        SnapshotAt(path + L"\\" + child, name + "/" + Utf8(child), snapshot);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The path the system knows an open handle by, without "\\?\".
std::optional<std::wstring> FinalPath(HANDLE handle) {
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), 32768, 0);
    // On success the length leaves out the terminator and is below the buffer's size; a value of
    // 32768 or more means the path did not fit.
    if (length == 0 || length >= 32768) return std::nullopt;
    path.resize(length);
    if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
    return path;
}

bool StartsWithFolded(const std::wstring& text, const std::wstring& prefix) {
    // The size is checked first, because the comparison reads prefix.size() characters of text.
    // TRUE makes it ignore case, as Windows file names usually do.
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Handle values are small multiples of 4, the lowest free one given first: after this many
// values that are no handle, there is none.
constexpr int kNoHandlesInARow = 1024;

}  // namespace

Snapshot TakeSnapshot(const std::string& path) {
    Snapshot snapshot;
    SnapshotAt(WidePath(path), ".", snapshot);
    return snapshot;
}

Snapshot TakeSnapshotBeside(const std::string& folder, const std::string& document) {
    Snapshot snapshot = TakeSnapshot(folder);
    // Writing a document into the folder changes the folder's own modification time, so its entry
    // goes as well as the document's. What is left should be the same before and after.
    snapshot.erase(".");
    snapshot.erase("./" + document);
    return snapshot;
}

void PrintTo(const EntryState& state, std::ostream* os) {
    *os << "attributes " << std::hex << state.mode << std::dec << ", modified " << state.mtimeSec
        << "." << state.mtimeNsec << ", " << state.content.size() << " bytes";
}

// This process's handles of files at or below the folder (another process's are not looked at).
std::vector<std::string> OpenFilesBelow(const std::string& folder, pid_t process) {
    std::vector<std::string> open;
    // 0 stands for this process.
    if (process != 0 && static_cast<DWORD>(process) != GetCurrentProcessId()) {
        ADD_FAILURE() << "another process's files are not listed on Windows";
        return open;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened this way. Its path is taken
    // from a handle, as the files' paths are below, so that both have the same form.
    const HANDLE top = CreateFileW(WidePath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (top == INVALID_HANDLE_VALUE) return open;
    const auto topPath = FinalPath(top);
    // Closed before the scan, or this handle would be found and listed itself.
    CloseHandle(top);
    if (!topPath) return open;
    // Every handle value is asked about: the system's own list of all processes' handles
    // (NtQuerySystemInformation) hangs processes that exit meanwhile under Wine.
    int none = 0;
    for (std::uintptr_t value = 4; none < kNoHandlesInARow; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        const DWORD type = GetFileType(handle);
        // FILE_TYPE_UNKNOWN is also a possible answer for a valid handle, so the error code
        // decides. Any valid handle sets the count back to 0; the scan ends only after 1024 misses
        // in a row.
        const bool noHandle = type == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
        none = noHandle ? none + 1 : 0;
        if (type != FILE_TYPE_DISK) continue;
        const auto path = FinalPath(handle);
        // The character after the prefix must be a backslash, or the path must end there: with the
        // folder "C:\t\a", the file "C:\t\ab" shares the prefix but is not below it. A handle of
        // the folder itself is listed too.
        if (path && StartsWithFolded(*path, *topPath) &&
            (path->size() == topPath->size() || (*path)[topPath->size()] == L'\\')) {
            open.push_back(Utf8(*path));
        }
    }
    return open;
}

}  // namespace piko::test
