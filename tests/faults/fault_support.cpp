#include "fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace piko::faults {

const char* ProgramPath() { return PIKO2FENNICK_PATH; }

namespace {

// The build folder may lie where the unprivileged user cannot go (below /root, say): that user
// runs a copy in a folder of its own that everybody may enter. Made once, removed at exit.
const std::string& ProgramForEverybody() {
    static const std::string path = [] {
        std::string folder = "/tmp/piko-program-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make a folder for the program's copy");
        }
        const std::string copy = folder + "/piko2fennick";
        std::filesystem::copy_file(ProgramPath(), copy);
        ::chmod(copy.c_str(), 0755);
        static std::string removeAtExit;
        removeAtExit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return copy;
    }();
    return path;
}

void Die(const char* what) {
    ::write(STDERR_FILENO, what, std::strlen(what));
    ::_exit(125);
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

namespace {

void DropPrivileges() {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
        Die("test child: cannot become the unprivileged user\n");
    }
}

// Reads the pipes until the child closes them and waits for it, killing it when the time limit
// passes. Returns the wait status, or -1 when the child had to be killed.
int WaitWithTimeout(pid_t pid, int timeoutSeconds, std::vector<int> fds,
                    const std::vector<std::string*>& sinks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    const auto killAfterDeadline = [&] {
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    };
    for (;;) {
        std::vector<pollfd> polls;
        for (const int fd : fds) {
            if (fd >= 0) polls.push_back(pollfd{fd, POLLIN, 0});
        }
        if (polls.empty()) break;
        ::poll(polls.data(), polls.size(), 50);
        for (const pollfd& p : polls) {
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const std::size_t i =
                static_cast<std::size_t>(std::find(fds.begin(), fds.end(), p.fd) - fds.begin());
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(p.fd);
                fds[i] = -1;
            }
        }
        killAfterDeadline();
    }
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        killAfterDeadline();
        ::usleep(10000);
    }
    return killed ? -1 : status;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string program =
        options.unprivileged && RunningAsRoot() ? ProgramForEverybody() : ProgramPath();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        if (options.maxOpenFiles != 0) {
            const rlimit limit{options.maxOpenFiles, options.maxOpenFiles};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) Die("test child: cannot set the limit\n");
        }
        if (options.unprivileged) DropPrivileges();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        Die("test child: cannot run the program\n");
    }
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    const int status =
        WaitWithTimeout(pid, options.timeoutSeconds, {out[0], err[0]}, {&result.out, &result.err});
    result.timedOut = status == -1;
    if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

int RunUnprivileged(int (*body)(void*), void* context, int timeoutSeconds) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        DropPrivileges();
        ::_exit(body(context));
    }
    const int status = WaitWithTimeout(pid, timeoutSeconds, {}, {});
    if (status == -1) return 124;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// Walks by descriptors, a folder at a time, so that trees deeper than PATH_MAX are seen too.
void SnapshotAt(int parent, const char* entry, const std::string& name, Snapshot& snapshot) {
    struct stat st;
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
    snapshot[name] = state;
    if (!S_ISDIR(st.st_mode)) return;
    const int fd = ::openat(parent, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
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

void PrintTo(const EntryState& state, std::ostream* os) {
    *os << "mode " << std::oct << state.mode << std::dec << ", modified " << state.mtimeSec << "."
        << state.mtimeNsec << ", " << state.content.size() << " bytes";
}

Snapshot TakeSnapshot(const std::string& path) {
    Snapshot snapshot;
    SnapshotAt(AT_FDCWD, path.c_str(), ".", snapshot);
    return snapshot;
}

std::string Header() { return "# Fennick Document 1\r\n\r\n"; }

std::string FolderBlock(long level, const std::string& name) {
    return "[Folder]\r\nLevel=" + std::to_string(level) + "\r\nName=" + name + "\r\n\r\n";
}

std::string ItemBlock(const std::string& title, const std::string& url, const std::string& memo) {
    std::string block = "[Item]\r\nTitle=" + title + "\r\nURL=" + url + "\r\n";
    if (!memo.empty()) block += "Memo=\"" + memo + "\"\r\n";
    return block + "\r\n";
}

}  // namespace piko::faults
