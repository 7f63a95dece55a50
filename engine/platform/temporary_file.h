// A file of the program's own in one folder: the document before it takes the destination's
// place, the copy a rewritten destination is written from, the archive entries kept for later,
// a page's long texts. Unnamed where the file system has unnamed files (it vanishes with its
// descriptor, whatever ends the program), else under a fresh name of fixed length.
#pragma once

#include <cstdint>
#include <string>

#include "file_system.h"

namespace piko {

// $TMPDIR, else /tmp.
std::string TemporaryFolder();

// `count` random letters and digits, for fresh names.
std::string RandomLetters(std::size_t count);

class TemporaryFile {
  public:
    // A fresh name each time it is called.
    using MakeName = std::string (*)();

    TemporaryFile() = default;
    TemporaryFile(TemporaryFile&&) = default;
    TemporaryFile& operator=(TemporaryFile&&) = default;

    // In the open folder, readable and writable; named by `makeName` only where the file system
    // has no unnamed files. The error when there is no file.
    static TemporaryFile Create(int folderFd, std::uint32_t permissions, MakeName makeName,
                                fs::Error& error);
    // For bytes only this process reads back: private, in `folder`, and nothing named remains
    // there even where the file system has no unnamed files.
    static TemporaryFile CreatePrivate(const std::string& folder, fs::Error& error);

    int fd() const { return fd_.get(); }
    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Its name in its folder; empty while it has none.
    const std::string& name() const { return name_; }

    // Gives an unnamed file a fresh name in the folder (a named one keeps its own).
    fs::Error Name(int folderFd, MakeName makeName);
    // The name goes with the file: a rename has taken it, or it is to be kept.
    void ForgetName() { name_.clear(); }
    // Removes its name, if it has one, and closes it.
    void Discard(int folderFd);

  private:
    fs::UniqueFd fd_;
    std::string name_;
};

}  // namespace piko
