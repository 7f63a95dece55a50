// Windows has no unnamed files. A file of the program's own gets a fresh name at once and is
// marked for deletion, so that it goes with its handle, however the program ends (the system
// closes every handle of a process that is killed); giving it a name takes the mark back. A
// private file is made to be deleted on close, a mark nothing can take back.
#include "temporary_file.h"

#include <windows.h>

#include <cerrno>
#include <random>

#include "own_files.h"
#include "windows_support.h"

namespace piko {

namespace {

// Names are tried until one is free; this many taken names in a row is something else.
constexpr int kNameAttempts = 100;

std::string PrivateName() { return "piko2fennick-" + RandomLetters(8); }

// A new file under a fresh name in the folder, open as CreateNewAt opens it, with `options`.
fs::Opened CreateNamed(int folderFd, TemporaryFile::MakeName makeName, ULONG options) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        const std::string name = makeName();
        const auto handle =
            win::OpenInFolder(win::HandleOf(folderFd), name,
                              GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE | options, error);
        if (!handle) continue;
        const int fd = win::DescriptorOf(*handle);
        if (fd < 0) return fs::Opened{fs::UniqueFd(), fs::Error::System(EMFILE)};
        return fs::Opened{fs::UniqueFd(fd), fs::Error()};
    }
    return fs::Opened{fs::UniqueFd(), fs::Error::System(error)};
}

}  // namespace

std::string RandomLetters(std::size_t count) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string letters(count, '0');
    for (char& c : letters) c = kLetters[random() % 36];
    return letters;
}

// The user's own (TMP, else TEMP, else the profile's), without its last separator.
std::string TemporaryFolder() {
    wchar_t path[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, path);
    if (length == 0 || length > MAX_PATH + 1) return ".";
    std::wstring folder(path, length);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return win::Utf8FromWide(folder);
}

TemporaryFile TemporaryFile::Create(int folderFd, std::uint32_t permissions, MakeName makeName,
                                    fs::Error& error) {
    TemporaryFile file;
    std::string name;
    fs::Opened opened{fs::UniqueFd(), fs::Error::System(EEXIST)};
    for (int attempt = 0; attempt < kNameAttempts && opened.error.number() == EEXIST; ++attempt) {
        name = makeName();
        opened = fs::CreateNewAt(folderFd, name.c_str(), permissions);
    }
    error = opened.error;
    if (!opened.fd) return file;
    if (const int err = win::MarkForDeletion(win::HandleOf(opened.fd.get()), true)) {
        // Unmarked, it would outlive a killed program: it goes at once.
        opened.fd.reset();
        fs::RemoveAt(folderFd, name.c_str());
        error = fs::Error::System(err);
        return file;
    }
    file.fd_ = std::move(opened.fd);
    return file;
}

TemporaryFile TemporaryFile::CreatePrivate(const std::string& folder, fs::Error& error) {
    fs::Opened opened = fs::OpenFolderToWriteIn(folder);
    if (!opened.fd) {
        error = opened.error;
        return TemporaryFile();
    }
    TemporaryFile file;
    fs::Opened created = CreateNamed(opened.fd.get(), PrivateName, FILE_DELETE_ON_CLOSE);
    error = created.error;
    file.fd_ = std::move(created.fd);
    return file;
}

// The file keeps the fresh name it was made with.
fs::Error TemporaryFile::Name(int, MakeName) {
    if (!name_.empty()) return fs::Error();
    const HANDLE handle = win::HandleOf(fd_.get());
    const auto leaf = win::LeafNameOf(handle);
    if (!leaf) return fs::Error::System(win::LastErrorNumber());
    if (const int err = win::MarkForDeletion(handle, false)) return fs::Error::System(err);
    name_ = *leaf;
    return fs::Error();
}

void TemporaryFile::Discard(int folderFd) {
    if (!name_.empty() && folderFd >= 0) fs::RemoveAt(folderFd, name_.c_str());
    name_.clear();
    fd_.reset();
}

}  // namespace piko
