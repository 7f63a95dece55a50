// Preloaded (LD_PRELOAD) into the real program by the tests that need an export to last: every
// file the program opens with openat() (or openat2) takes PIKO_SLOW_OPEN_MICROSECONDS longer (2 ms
// unless set), so that an export of a few hundred files lasts a second or more on any machine,
// long enough for a stop signal to come in its middle, or for its progress dialog to be seen,
// cancelled and closed. Unlike tracing the program, this needs no right to trace processes, which
// containers often withhold.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace {

void Pause() {
    static const long micro = [] {
        const char* set = std::getenv("PIKO_SLOW_OPEN_MICROSECONDS");
        return set != nullptr ? std::strtol(set, nullptr, 10) : 2000L;
    }();
    timespec left{micro / 1000000, (micro % 1000000) * 1000};
    const int saved = errno;
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, va_list arguments) {
    return __OPEN_NEEDS_MODE(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

using OpenAtFunction = int (*)(int, const char*, int, ...);
using SyscallFunction = long (*)(long, ...);

}  // namespace

// The export opens each folder and file of a source relative to its folder, so this one call is
// enough to slow it down.
extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = reinterpret_cast<OpenAtFunction>(::dlsym(RTLD_NEXT, "openat"));
    Pause();
    return next(folder, path, flags, mode);
}

// The export opens an item file with openat2 where the system has it, which the C library reaches
// only through syscall(): that call is slowed down as well. Every system call takes at most six
// arguments, so six are handed on whatever the call.
extern "C" long syscall(long number, ...) {
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) argument = va_arg(arguments, long);
    va_end(arguments);
    static const auto next = reinterpret_cast<SyscallFunction>(::dlsym(RTLD_NEXT, "syscall"));
    if (number == SYS_openat2) Pause();
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
