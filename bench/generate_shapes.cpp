// Generates new-format trees of unusual shape for bench/shapes.sh: each stresses one dimension of
// the scan.
//
//   piko_generate_shapes diamond DIR N    DIR/x0 .. DIR/xN; each xi but the last holds two links
//                                         a and b to x(i+1); xN holds the only Item.dat
//   piko_generate_shapes chain DIR N      a chain of N nested folders, an Item.dat at every level
//   piko_generate_shapes siblings DIR N   N folders side by side, each with an Item.dat
//
// DIR is the tree information folder; it gets an Item.dat of its own, as PIKO leaves one there.
// Folders are made relative to open descriptors, so a chain may be far deeper than PATH_MAX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::cerr << "piko_generate_shapes: " << what << ": " << std::strerror(errno) << "\n";
    std::exit(1);
}

std::string ItemLine(const std::string& title) {
    return title + "\thttp://example.com/" + title + "\t\t\t\t\t\t\t\t\t\tmemo\r\n";
}

void WriteAt(int folder, const std::string& name, const std::string& bytes) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create " + name);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        Fail("cannot write " + name);
    }
    ::close(fd);
}

int MakeFolderAt(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + name);
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + name);
    return fd;
}

void Diamond(int root, long n) {
    for (long i = 0; i <= n; ++i) {
        const int fd = MakeFolderAt(root, "x" + std::to_string(i));
        if (i < n) {
            const std::string next = "../x" + std::to_string(i + 1);
            for (const char* link : {"a", "b"}) {
                if (::symlinkat(next.c_str(), fd, link) != 0 && errno != EEXIST) Fail("link");
            }
        } else {
            WriteAt(fd, "Item.dat", ItemLine("bottom"));
        }
        ::close(fd);
    }
}

void Chain(int root, long n) {
    int fd = ::dup(root);
    for (long depth = 1; depth <= n; ++depth) {
        const int child = MakeFolderAt(fd, "d");
        ::close(fd);
        fd = child;
        WriteAt(fd, "Item.dat", ItemLine("level" + std::to_string(depth)));
    }
    ::close(fd);
}

void Siblings(int root, long n) {
    char name[32];
    for (long i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "f%07ld", i);
        const int fd = MakeFolderAt(root, name);
        WriteAt(fd, "Item.dat", ItemLine(name));
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: piko_generate_shapes diamond|chain|siblings DIR N\n";
        return 2;
    }
    const std::string shape = argv[1];
    const long n = std::strtol(argv[3], nullptr, 10);
    if (::mkdir(argv[2], 0755) != 0 && errno != EEXIST) Fail(std::string("cannot make ") + argv[2]);
    const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) Fail(std::string("cannot open ") + argv[2]);
    WriteAt(root, "Item.dat", "");
    if (shape == "diamond") {
        Diamond(root, n);
    } else if (shape == "chain") {
        Chain(root, n);
    } else if (shape == "siblings") {
        Siblings(root, n);
    } else {
        std::cerr << "piko_generate_shapes: unknown shape " << shape << "\n";
        return 2;
    }
    ::close(root);
    return 0;
}
