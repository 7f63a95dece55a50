# gdb script of bench/call_walk.sh: the call stacks at three kinds of point of one export, as walks
# through the program's modules, and how often each walk comes back to a module it had left:
#   write     a write(2)/pwrite(2) into the document
#   read      a read(2)/pread(2) of the source's bytes (a file of the source, the archive, its spool)
#   observer  the engine asking the front end's observer about a stop, or telling it progress
# Read by `gdb -batch -x bench/call_walk.py --args PROGRAM ARGS...`, with
#   CALL_WALK_ROOT    the source tree: a frame counts when its function is defined under it
#   CALL_WALK_OUT     a folder: a write counts when its descriptor is a file under it and the stack
#                     passes through the output file (engine/output); a read of a file under it
#                     (the archive spool, a window test's source) counts as a read
#   CALL_WALK_SOURCE  a folder: a read counts when its descriptor is a file under it
#   CALL_WALK_LOG     where the walks go: point, re-entries, calls, walk; one line per distinct walk
# A module is one source file without its extension (`engine/document/document_writer` is the .h
# and the .cpp). Frames outside the source tree (the C and C++ libraries, Qt, libarchive, moc's
# generated files, the tests that drive the window) are left out; consecutive frames of one module
# are one step. A stack on a thread other than the first is a walk that began where the thread
# was started: it is prefixed by the walk of the stack that called pthread_create for it.
import os

import gdb

ROOT = os.path.realpath(os.environ["CALL_WALK_ROOT"])
OUT = os.path.realpath(os.environ["CALL_WALK_OUT"])
SOURCE = os.path.realpath(os.environ["CALL_WALK_SOURCE"])
LOG = os.environ["CALL_WALK_LOG"]
EXCLUDED = ("build", "tests")
OUTPUT_FILE = "engine/output/"
# The front ends' observers: where the engine calls back up to ask about a stop or tell progress.
OBSERVERS = (
    "SignalObserver::StopRequested",
    "BackgroundExport::Observer::Progress",
    "BackgroundExport::Observer::StopRequested",
)

walks = {}  # (point, module walk) -> number of calls that took it
starters = {}  # thread number -> the modules (outermost first) of the stack that started it
creator = []  # the modules of the last stack that was starting a thread


def module_of(frame):
    function = frame.function()
    symtab = function.symtab if function is not None else frame.find_sal().symtab
    if symtab is None:
        return None
    name = symtab.fullname()
    if not os.path.isabs(name):
        return None
    path = os.path.realpath(name)
    if not path.startswith(ROOT + os.sep):
        return None
    relative = os.path.relpath(path, ROOT)
    if relative.split(os.sep)[0] in EXCLUDED:
        return None
    return os.path.splitext(relative)[0]


def stack_modules():
    modules = []
    frame = gdb.newest_frame()
    while frame is not None:
        module = module_of(frame)
        if module is not None:
            modules.append(module)
        frame = frame.older()
    modules.reverse()  # outermost first
    return modules


def collapsed(modules):
    walk = []
    for module in modules:
        if not walk or walk[-1] != module:
            walk.append(module)
    return tuple(walk)


def reentries(walk):
    return len(walk) - len(set(walk))


def descriptor_path(fd):
    pid = gdb.selected_inferior().pid
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        return ""


def note(point, modules):
    modules = starters.get(gdb.selected_thread().num, []) + modules
    if not modules:
        return  # only the tests' own frames: a fixture read, not the program's
    key = (point, collapsed(modules))
    walks[key] = walks.get(key, 0) + 1


class DocumentWrite(gdb.Breakpoint):
    def stop(self):
        if not descriptor_path(int(gdb.parse_and_eval("$rdi"))).startswith(OUT + os.sep):
            return False
        modules = stack_modules()
        # The archive spool writes under $TMPDIR too, but never through the output file.
        if any(module.startswith(OUTPUT_FILE) for module in modules):
            note("write", modules)
        return False


class SourceRead(gdb.Breakpoint):
    def stop(self):
        path = descriptor_path(int(gdb.parse_and_eval("$rdi")))
        if path.startswith(SOURCE + os.sep) or path.startswith(OUT + os.sep):
            note("read", stack_modules())
        return False


class ObserverCall(gdb.Breakpoint):
    def stop(self):
        note("observer", stack_modules())
        return False


# The thread that creates another waits inside pthread_create until the new one is known.
class ThreadStart(gdb.Breakpoint):
    def stop(self):
        creator[:] = starters.get(gdb.selected_thread().num, []) + stack_modules()
        return False


def thread_started(event):
    starters[event.inferior_thread.num] = list(creator)


def write_log(_event):
    with open(LOG, "w", encoding="utf-8") as log:
        for (point, walk), calls in walks.items():
            log.write(f"{point}\t{reentries(walk)}\t{calls}\t{' > '.join(walk)}\n")


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")
gdb.execute("set print thread-events off")
gdb.execute("set debuginfod enabled off")
for name in ("write", "pwrite64"):
    DocumentWrite(name, internal=True)
for name in ("read", "pread64"):
    SourceRead(name, internal=True)
for name in OBSERVERS:
    ObserverCall(name, internal=True)
ThreadStart("pthread_create", internal=True)
gdb.events.new_thread.connect(thread_started)
gdb.events.exited.connect(write_log)
gdb.execute("run")
