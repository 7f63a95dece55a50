// The tests' shared helpers (test_support.h) that tests of files mean on Windows: a temporary
// folder of the user's own, whole-file reads and writes through the wide functions in the long
// form (so that paths past MAX_PATH work), environment variables set for a scope.
#include <windows.h>

#include <random>
#include <stdexcept>

#include "test_support.h"
#include "windows_support.h"

namespace piko::test {

namespace {

// Gives tests real files, folders and environment variables to work on, and takes them back when
// the owning object goes out of scope. File names go through Long, which throws where no long wide
// form exists, before they reach the system calls. TempDir makes a randomly named folder and its
// destructor removes the tree; WriteFile makes the parent folders through MakeFolders first.
// ScopedEnvironment saves a variable before changing it and puts it back at the end, and
// TemporaryFolderFor uses that to point TMP at a folder it has just made.
std::wstring Long(const std::string& path) {
    const auto wide = win::LongPath(path);
    if (!wide) throw std::runtime_error("no path: " + path);
    return *wide;
}

// Everything below the folder, read-only files among them, and then the folder.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first. The tests
            // below use found.dwFileAttributes, which still holds what the entry was before this.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // A folder link is not entered, or the files of the folder it leads to would be
            // deleted; RemoveDirectoryW below takes away the link alone.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
                RemoveTree(path);
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryW(path.c_str());
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // The search holds the folder open, so it is closed before the folder itself is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::string TemporaryBase() {
    wchar_t path[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, path);
    // On success the length leaves out the terminator, so it is at most MAX_PATH + 1 here. A
    // larger value is the size that would have been needed, and path was not filled.
    if (length == 0 || length > MAX_PATH + 1) throw std::runtime_error("no temporary folder");
    std::wstring base(path, length);
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    return win::Utf8FromWide(base);
}

std::string RandomName() {
    static std::mt19937_64 random{std::random_device{}()};
    // 10 digits and 26 letters: an index below 36 cannot reach the terminating null.
    constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = "piko-test-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % 36];
    return name;
}

}  // namespace

TempDir::TempDir() {
    const std::string base = TemporaryBase();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + "\\" + RandomName();
        // Creation fails when the name is taken, so success means the folder is new and may be
        // deleted whole later. A failure leads to another random name.
        if (CreateDirectoryW(Long(path).c_str(), nullptr)) {
            path_ = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base);
}

TempDir::~TempDir() { RemoveTree(Long(path_)); }

std::string TempDir::operator/(const std::string& relative) const {
    return path_ + "\\" + relative;
}

void MakeFolders(const std::string& path) {
    const std::wstring full = Long(path);
    // Past the "\\?\C:\" or "\\?\UNC\server\share\" that is there already.
    std::size_t at = full.find(L'\\', full.starts_with(L"\\\\?\\UNC\\") ? 8 : 7);
    // In "\\?\UNC\server\share\a" the search from 8 stops after "server"; this step moves on to
    // the backslash after "share", since neither of the two can be created as a folder.
    if (full.starts_with(L"\\\\?\\UNC\\")) at = full.find(L'\\', at + 1);
    while (at != std::wstring::npos) {
        // The result is not looked at, because upper folders usually exist; a path that could not
        // be made shows at the last folder below.
        CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
        at = full.find(L'\\', at + 1);
    }
    if (!CreateDirectoryW(full.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("cannot make " + path);
    }
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure too. The handle is closed by now, so throwing leaks
    // nothing.
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    // The end of the file is a read that succeeds with 0 bytes.
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

std::string CrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

namespace {

std::optional<std::wstring> EnvironmentValue(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    // The size counts the terminator, so a variable that is set but empty gives 1, and 0 means it
    // is not set. For "abc" the size is 4, and the second call returns 3, which trims the
    // terminator off.
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

void PutEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wideName = *win::WideFromUtf8(name);
    if (value) {
        SetEnvironmentVariableW(wideName.c_str(), win::WideFromUtf8(*value)->c_str());
    } else {
        // A null value deletes the variable, which differs from setting it to an empty string.
        SetEnvironmentVariableW(wideName.c_str(), nullptr);
    }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const auto previous = EnvironmentValue(*win::WideFromUtf8(name_))) {
        previous_ = win::Utf8FromWide(*previous);
    }
    PutEnvironment(name_, value);
}

// Scopes on the same variable must end in the reverse order of their start, or an older value is
// put back too late.
ScopedEnvironment::~ScopedEnvironment() { PutEnvironment(name_, previous_); }

namespace {

const std::string& Made(const std::string& folder) {
    MakeFolders(folder);
    return folder;
}

}  // namespace

// The system's temporary folder is TMP's.
TemporaryFolderFor::TemporaryFolderFor(const std::string& folder) : tmpdir_("TMP", Made(folder)) {}

}  // namespace piko::test
