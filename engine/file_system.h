// The engine's one door to the file system. Everything here follows links, never blocks on a
// FIFO or a device, and reaches paths longer than the system allows in one call by walking them a
// folder at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace piko::fs {

// Marks "not a regular file" where a system error number is expected.
constexpr int kNotRegularFile = -1;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

enum class Kind {
    File,    // a regular file, or a link to one
    Folder,  // a folder, or a link to one
    Other    // FIFOs, devices, sockets: neither files nor folders for this program
};

struct Entry {
    Kind kind;
    Identity identity;
    std::uint64_t size;
};

// The entry a path names, or nothing when there is none (or it cannot be reached).
std::optional<Entry> Look(const std::string& path);
std::optional<Entry> LookAt(int folderFd, const char* name);

// Opens a regular file for reading. Returns the descriptor, or minus the error number
// (kNotRegularFile for anything but a regular file, which is then never read).
int OpenForReading(const std::string& path);

// Opens a folder for listing; the descriptor, or minus the error number.
int OpenFolder(const std::string& path);
int OpenFolderAt(int parentFd, const char* name);

// One listing of an open folder; takes over the descriptor.
class FolderListing {
  public:
    explicit FolderListing(int folderFd);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    bool valid() const { return dir_ != nullptr; }
    int fd() const;
    // The next name other than "." and ".."; false when the listing has ended.
    bool Next(std::string& name, bool& maybeFolder, bool& maybeFile);

  private:
    void* dir_;
};

void Close(int fd);

}  // namespace piko::fs
