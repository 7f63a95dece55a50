/*
 * Keeps an open file together with the name it may have in its folder; an empty name_ means there
 * is nothing to remove. Create prefers an unnamed file, which Name can later link into a folder.
 * Names are relative to an open folder descriptor, so Discard needs the folder the name was made
 * in.
 */
#include "temporary_file.h"

#include <cerrno>
#include <cstdlib>
#include <random>

namespace piko {

namespace {

// Names are tried until one is free; this many taken names in a row is something else.
constexpr int kNameAttempts = 100;

std::string PrivateName() { return "piko2fennick-" + RandomLetters(8); }

}  // namespace

std::string RandomLetters(std::size_t count) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string letters(count, '0');
    // 36 counts the characters without the array's closing zero.
    for (char& c : letters) c = kLetters[random() % 36];
    return letters;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

TemporaryFile TemporaryFile::Create(int folderFd, std::uint32_t permissions, MakeName makeName,
                                    fs::Error& error) {
    TemporaryFile file;
    fs::Opened opened = fs::CreateUnnamedAt(folderFd, permissions);
    for (int attempt = 0;
         !opened.fd && fs::LacksUnnamedFiles(opened.error) && attempt < kNameAttempts; ++attempt) {
        file.name_ = makeName();
        opened = fs::CreateNewAt(folderFd, file.name_.c_str(), permissions);
        if (opened.error.number() != EEXIST) break;
    }
    error = opened.error;
    // A name left from a failed attempt may belong to another file, which Discard would then
    // remove.
    if (!opened.fd) file.name_.clear();
    file.fd_ = std::move(opened.fd);
    return file;
}

TemporaryFile TemporaryFile::CreatePrivate(const std::string& folder, fs::Error& error) {
    fs::Opened opened = fs::OpenFolderToWriteIn(folder);
    if (!opened.fd) {
        error = opened.error;
        return TemporaryFile();
    }
    // The name is removed at once: nothing of it remains, however the program ends later.
    TemporaryFile file = Create(opened.fd.get(), 0600, PrivateName, error);
    if (!file.name_.empty()) {
        fs::RemoveAt(opened.fd.get(), file.name_.c_str());
        file.name_.clear();
    }
    return file;
}

fs::Error TemporaryFile::Name(int folderFd, MakeName makeName) {
    for (int attempt = 0; name_.empty() && attempt < kNameAttempts; ++attempt) {
        const std::string name = makeName();
        const fs::Error error = fs::LinkOpenAt(fd_.get(), folderFd, name.c_str());
        if (!error) name_ = name;
        // Only a taken name is worth another try; a file that already has a name skips the loop
        // and succeeds.
        if (error && error.number() != EEXIST) return error;
    }
    return name_.empty() ? fs::Error::System(EEXIST) : fs::Error();
}

void TemporaryFile::Discard(int folderFd) {
    // With a negative folderFd the name is forgotten but stays in the folder.
    if (!name_.empty() && folderFd >= 0) fs::RemoveAt(folderFd, name_.c_str());
    name_.clear();
    fd_.reset();
}

}  // namespace piko
