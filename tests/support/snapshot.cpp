/*
 * Records a tree as a map from relative path to state. SnapshotAt stores one entry and, for a
 * folder, calls itself for the children, handing down the open descriptor so that the system sees
 * one name at a time; the path built along the way serves as the map's key. Links are recorded,
 * not followed, including a link given as the starting path.
 */
#include "snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace piko::test {

namespace {

void SnapshotAt(int parent, const char* entry, const std::string& name, Snapshot& snapshot) {
    struct stat st;
    // An entry that cannot be examined is left out, so it shows up as a difference if the other
    // snapshot has it.
    if (::fstatat(parent, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    EntryState state;
    state.mode = st.st_mode;
    state.mtimeSec = st.st_mtim.tv_sec;
    state.mtimeNsec = st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::openat(parent, entry, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // On the heap: this frame is repeated once for every level of a deep tree.
            std::vector<char> buffer(65536);
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                state.content.append(buffer.data(), static_cast<std::size_t>(n));
            }
            ::close(fd);
        }
    } else if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(PATH_MAX);
        const ssize_t n = ::readlinkat(parent, entry, target.data(), target.size());
        if (n > 0) state.content.assign(target.data(), static_cast<std::size_t>(n));
    }
    // Stored before the folder is opened, so a folder that cannot be read still appears with its
    // mode and time.
    snapshot[name] = state;
    if (!S_ISDIR(st.st_mode)) return;
    const int fd = ::openat(parent, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // On success the stream owns the descriptor and closedir closes it; just the failure path
    // closes it by hand. It stays open for the children, so a walk holds one descriptor per level.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* child = ::readdir(dir)) {
        if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0) continue;
        SnapshotAt(fd, child->d_name, name + "/" + child->d_name, snapshot);
    }
    ::closedir(dir);
}

}  // namespace

// GoogleTest finds this by its name when a comparison fails; it shows the content's size, not its
// bytes.
void PrintTo(const EntryState& state, std::ostream* os) {
    *os << "mode " << std::oct << state.mode << std::dec << ", modified " << state.mtimeSec << "."
        << state.mtimeNsec << ", " << state.content.size() << " bytes";
}

Snapshot TakeSnapshot(const std::string& path) {
    Snapshot snapshot;
    SnapshotAt(AT_FDCWD, path.c_str(), ".", snapshot);
    return snapshot;
}

Snapshot TakeSnapshotBeside(const std::string& folder, const std::string& document) {
    Snapshot snapshot = TakeSnapshot(folder);
    snapshot.erase(".");
    // Keys start with "./", so the document "out.txt" is stored as "./out.txt".
    snapshot.erase("./" + document);
    return snapshot;
}

}  // namespace piko::test
