// Helpers the tests share: a temporary folder that removes itself, whole-file reads and writes,
// environment variables set for a scope, and a message box that records what it was asked.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "message_box.h"

namespace piko::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const;

  private:
    std::string path_;
};

// Writes the bytes to the file, making its folders first.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
void MakeFolders(const std::string& path);

// Joins lines with CR LF after each one: the shape of every PIKO and Fennick text.
std::string CrLf(const std::vector<std::string>& lines);

// An environment variable of this process, and so of every program it starts, set to `value`
// (removed, given none) for the helper's lifetime; then as it was before, also where it was unset.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The value of ASAN_OPTIONS (or of another sanitizer's options) with `option` added after what
// the caller set, so that the later setting wins.
std::string WithSanitizerOption(const char* variable, const std::string& option);

// The environment variable that names the temporary folder: TMPDIR (on Windows, TMP).
#if defined(_WIN32)
inline constexpr const char* kTemporaryFolderVariable = "TMP";
#else
inline constexpr const char* kTemporaryFolderVariable = "TMPDIR";
#endif

// TMPDIR pointed at `folder`, made if missing and writable by everybody (an unprivileged child
// may need it too), for the helper's lifetime: the temporary files of the export and of the tools
// the tests start stay inside the test's own folder.
class TemporaryFolderFor {
  public:
    explicit TemporaryFolderFor(const std::string& folder);

  private:
    ScopedEnvironment tmpdir_;
};

struct RecordedBox {
    std::string text;
    std::string title;
    MessageStyle style;
};

// Installed for its lifetime; answers every question with `answer`.
class RecordingMessageBox : public MessageBoxHandler {
  public:
    explicit RecordingMessageBox(MessageAnswer answer = MessageAnswer::Ok);
    ~RecordingMessageBox() override;
    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override;

    std::vector<RecordedBox> boxes;
    MessageAnswer answer;

  private:
    MessageBoxHandler* previous_;
};

}  // namespace piko::test

// --- Processes: running the program, and running code as an unprivileged user. ---

namespace piko::test {

// The user and group that unprivileged runs take on when the tests run as root.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` in a forked child and returns the child's exit status (or 128 + signal). When the
// tests run as root, the child first drops to kUnprivilegedId so that file permissions apply to
// it; otherwise it runs as the current user, to whom they apply already. The child is killed after
// `timeoutSeconds`; the result is then -1.
int RunUnprivileged(const std::function<int()>& body, int timeoutSeconds = 60);

// Makes `path` and its folders reachable (and `path` listable) by the unprivileged user; fails the
// running test, naming the folder, when an ancestor that is not ours blocks the way.
void MakeReachableByAll(const std::string& path);

struct ProcessResult {
    int status = -1;        // exit status, 128 + signal, or -1 after the timeout
    bool timedOut = false;  // killed after the timeout
    std::string out;        // standard output
    std::string err;        // standard error
};

struct ProcessOptions {
    std::string workingFolder{};                  // empty: the current one
    bool unprivileged = false;                    // as RunUnprivileged
    int timeoutSeconds = 60;                      // then the child is killed
    std::vector<std::string> unsetEnvironment{};  // variables removed for the child
    unsigned maxOpenFiles = 0;  // when not 0, the child's soft and hard limit of descriptors
    int signal = 0;             // when not 0, sent to the child signalAfterMs after its start
    int signalAfterMs = 0;
    // When set, the signal waits, after signalAfterMs, until this says that the child (its
    // process id given) is where the test wants it; asked every 10 ms.
    std::function<bool(pid_t)> signalWhen{};
};

// Runs `program` with `arguments` (argv[1] onward, passed as they are, no shell), standard input
// from /dev/null, and collects both output streams.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// The build folder may lie where the unprivileged user cannot go (below /root, say). When the
// tests run as root, this is a copy of `program` in a folder of its own below /tmp that everybody
// may enter, made once per program and removed at exit; otherwise it is `program` itself.
std::string ProgramForEverybody(const std::string& program);

}  // namespace piko::test

namespace piko::test {

// The files this process (or the one given) holds open below `folder`, from /proc/PID/fd: an
// export must leave none behind, also when it fails.
std::vector<std::string> OpenFilesBelow(const std::string& folder, pid_t process = 0);

}  // namespace piko::test
