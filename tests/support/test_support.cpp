/*
 * Gives the tests temporary folders, file access, scoped settings and child processes. The scoped
 * helpers save the earlier state in their constructor and put it back in their destructor, so
 * nested ones have to end in reverse order. RunUnprivileged forks to run a function and RunProgram
 * forks to execute a program; both share DropPrivileges and WaitFor, and so the same status codes.
 * A child leaves through _exit or execv, which keeps it from running the exit handlers of the test
 * process.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace piko::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/piko-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave folders without rights; give them back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The rights are restored before the iterator advances, since advancing is what opens the
        // folder. Links are skipped because chmod would follow them and change a folder elsewhere.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    ::chmod(path_.c_str(), 0700);
    // The overload with an error code is used because an exception must not leave the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

void WriteFile(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    // For "a/b/c.txt" this makes "a/b". A slash at position 0 means the root folder, which needs
    // no making.
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this check reports it as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// No value means unset, which is kept apart from a variable set to an empty string.
void PutEnvironment(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied into a string before the change, because the pointer from getenv may not outlive a
    // setenv.
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    PutEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { PutEnvironment(name_, previous_); }

// With "a=1" set and "b=2" given, the result is "a=1:b=2"; an unset or empty variable gives "b=2"
// without a leading colon.
std::string WithSanitizerOption(const char* variable, const std::string& option) {
    const char* set = std::getenv(variable);
    return set != nullptr && *set != '\0' ? std::string(set) + ":" + option : option;
}

namespace {

// Returns its argument so that the folder can be made inside the initializer, before TMPDIR points
// to it. The chmod is needed because the umask may have taken rights away at creation.
const std::string& Made(const std::string& folder) {
    MakeFolders(folder);
    ::chmod(folder.c_str(), 0777);
    return folder;
}

}  // namespace

TemporaryFolderFor::TemporaryFolderFor(const std::string& folder)
    : tmpdir_("TMPDIR", Made(folder)) {}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // For an empty file this insertion sets the failbit of `bytes`, which does no harm: str()
    // still returns an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

// Installs itself and keeps the handler it replaces, which the destructor puts back.
RecordingMessageBox::RecordingMessageBox(MessageAnswer answer)
    : answer(answer), previous_(SetMessageBoxHandler(this)) {}

RecordingMessageBox::~RecordingMessageBox() { SetMessageBoxHandler(previous_); }

MessageAnswer RecordingMessageBox::Show(const std::string& text, const std::string& title,
                                        MessageStyle style) {
    boxes.push_back({text, title, style});
    // The configured answer goes to yes/no questions alone; other styles get Ok.
    return style == MessageStyle::YesNoDefaultNo ? answer : MessageAnswer::Ok;
}

}  // namespace piko::test

// --- Processes ---

namespace piko::test {

namespace {

// The exit status of a child that could not give up root.
constexpr int kCannotDropPrivileges = 125;

// In a forked child: gives up root for kUnprivilegedId. False when that fails.
bool DropPrivileges() {
    if (::geteuid() != 0) return true;
    const gid_t gid = kUnprivilegedId;
    const uid_t uid = kUnprivilegedId;
    // The order matters: groups and group id go first, because a process that has given up the
    // root user may no longer change them. Setting the real, effective and saved ids together
    // leaves no way back to root.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

// Waits for the child, killing it after the timeout. Returns its status as RunUnprivileged does.
int WaitFor(pid_t child, int timeoutSeconds, bool& timedOut) {
    // Polls every 2 ms with WNOHANG, so that the deadline can be checked while the child runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    timedOut = false;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (timedOut) return -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by SIGKILL (9) from elsewhere gives 137; one killed here for the
            // timeout has already returned -1 above.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 && errno != EINTR) return -1;
        // The kill is sent once, and the loop goes on until waitpid has collected the child, so
        // that no zombie remains.
        if (!timedOut && std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            ::kill(child, SIGKILL);
        }
        ::usleep(2000);
    }
}

}  // namespace

// The body runs in a copy of the process, so variables it changes and test failures it records do
// not reach the parent; it has to report through its return value. An exception becomes status
// 123. The body should not return 125, which is read as a failure to give up root.
int RunUnprivileged(const std::function<int()>& body, int timeoutSeconds) {
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (!DropPrivileges()) ::_exit(kCannotDropPrivileges);
        int code = 124;
        try {
            code = body();
        } catch (...) {
            code = 123;
        }
        // _exit does not flush the stdio buffers, so what the body printed is flushed here.
        std::fflush(nullptr);
        ::_exit(code);
    }
    bool timedOut = false;
    const int status = WaitFor(child, timeoutSeconds, timedOut);
    if (status == kCannotDropPrivileges) {
        ADD_FAILURE() << "the child could not take on user and group " << kUnprivilegedId;
    }
    if (timedOut) ADD_FAILURE() << "the child did not end within " << timeoutSeconds << " s";
    return status;
}

// Changes the rights of `path` itself, then checks upward that others may pass: for "/tmp/a/b" it
// looks at "/tmp/a/b", "/tmp/a" and "/tmp", and stops before the root.
void MakeReachableByAll(const std::string& path) {
    ::chmod(path.c_str(), 0755);
    std::string folder = path;
    while (!folder.empty()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            (st.st_mode & S_IXOTH) == 0) {
            ADD_FAILURE() << "the unprivileged user cannot pass the folder " << folder
                          << "; set TMPDIR to a folder everyone can reach";
            return;
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.resize(slash);
    }
}

// Forks, sets up the child step by step and executes the program, while the parent collects the
// output, watches the deadline and sends the requested signal. A failed setup step ends the child
// with 126, or 125 when root could not be given up; a failed execv gives 127.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec applies to the pipe ends themselves; the copies that dup2 puts on 1 and 2 do
    // not carry it and survive execv.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    // The pointers are taken once all strings are in place, since growing the vector afterwards
    // could move them. `argvStrings` has to live until execv.
    std::vector<char*> argv;
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(outPipe[1], 1) < 0 ||
            ::dup2(errPipe[1], 2) < 0) {
            ::_exit(126);
        }
        // Nothing inherited but the three streams (ctest and the test itself hold others), so
        // that a limit of descriptors means the same wherever the tests run.
        ::close_range(3, ~0U, 0);
        ::setsid();  // no controlling terminal, as in CI
        for (const std::string& name : options.unsetEnvironment) ::unsetenv(name.c_str());
        if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) {
            ::_exit(126);
        }
        if (options.maxOpenFiles != 0) {
            const rlimit limit{options.maxOpenFiles, options.maxOpenFiles};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                // Descriptor 2 is already the error pipe, so the message ends up in the result's
                // err.
                static const char message[] = "test child: cannot limit the open files\n";
                ::write(2, message, sizeof message - 1);
                ::_exit(126);
            }
        }
        // Root is given up last, because entering the working folder or raising the hard limit may
        // need it.
        if (options.unprivileged && !DropPrivileges()) ::_exit(kCannotDropPrivileges);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends had to be closed first: while one is open, reading the pipe would
    // not come to an end of file.
    ProcessResult result;
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    // Both streams are drained while the child runs, so that a full pipe never stops it.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
    const auto signalAt = start + std::chrono::milliseconds(options.signalAfterMs);
    // Without a signal to send, this starts as true, and the loop behaves as if it had been sent.
    bool signalled = options.signal == 0;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            ::kill(child, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (!signalled && std::chrono::steady_clock::now() >= signalAt &&
            (!options.signalWhen || options.signalWhen(child))) {
            ::kill(child, options.signal);
            signalled = true;
        }
        // While a signal is pending the loop wakes every 10 ms to check its time and condition;
        // otherwise 1000 ms will do. The time left caps both: with 400 ms left, poll waits 400 at
        // most.
        const long long wait = signalled ? 1000 : 10;
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left, wait))) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, since a closed pipe without data may report nothing else; the
            // read then returns 0. A finished stream gets the descriptor -1, which poll ignores.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    bool killed = false;
    // The streams can close before the program ends, so the wait gets a full timeout of its own:
    // with 60 s, a run may take nearly 120 s in all. After a timeout above the child has already
    // been killed, and 1 s is allowed for collecting it.
    result.status = WaitFor(child, result.timedOut ? 1 : options.timeoutSeconds, killed);
    result.timedOut = result.timedOut || killed;
    // The kill above would otherwise show as 137; a timeout is reported as -1 whichever stage
    // noticed it.
    if (result.timedOut) result.status = -1;
    if (options.unprivileged && result.status == kCannotDropPrivileges) {
        ADD_FAILURE() << "the child could not take on user and group " << kUnprivilegedId;
    }
    return result;
}

std::string ProgramForEverybody(const std::string& program) {
    if (::geteuid() != 0) return program;
    static std::map<std::string, std::string> copies;
    static std::vector<std::string> removeAtExit;
    const auto known = copies.find(program);
    if (known != copies.end()) return known->second;
    std::string folder = "/tmp/piko-program-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make a folder for the program's copy");
    }
    // Registered with the first copy alone. `removeAtExit` was constructed before this
    // registration, so it is destroyed after the handler has run and can still be read there.
    if (removeAtExit.empty()) {
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& made : removeAtExit) std::filesystem::remove_all(made, ignored);
        });
    }
    // Noted before the copy is made, so the folder is removed at exit even if copying throws.
    removeAtExit.push_back(folder);
    const std::size_t slash = program.rfind('/');
    const std::string copy =
        folder + "/" + (slash == std::string::npos ? program : program.substr(slash + 1));
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
    return copies.emplace(program, copy).first->second;
}

}  // namespace piko::test

namespace piko::test {

// Reads the links in the process's fd folder. If that folder cannot be read, the error is dropped
// and the list is empty, which looks the same as no open files.
std::vector<std::string> OpenFilesBelow(const std::string& folder, pid_t process) {
    std::vector<std::string> open;
    std::error_code ignored;
    const std::string fds =
        "/proc/" + (process == 0 ? std::string("self") : std::to_string(process)) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // The added slash keeps a neighbour out: for "/tmp/a", the file "/tmp/ab/x" does not
        // count, but "/tmp/a/x" does.
        if (target.rfind(folder + "/", 0) == 0 || target == folder) open.push_back(target);
    }
    return open;
}

}  // namespace piko::test
