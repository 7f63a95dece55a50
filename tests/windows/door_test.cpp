// The Windows side of the file-system door, under Wine: names opened relative to open folders,
// listings, identities, links (reparse points) never followed by the scan, paths past MAX_PATH,
// UTF-16 names, hidden attributes, devices never opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "file_probes.h"
#include "file_system.h"
#include "golden.h"
#include "line_reader.h"
#include "memory_export.h"
#include "thread_exit.h"
#include "windows_files.h"
#include "windows_support.h"

namespace piko {
namespace {

using test::Golden;
using test::MemoryExport;

std::string Item(const std::string& title) { return title + "\thttp://" + title + "/\r\n"; }

// --- Listings and identities ---

TEST(WindowsDoor, AListingGivesEveryNameOnceWithItsKindAndFileNumber) {
    test::TempDir dir;
    // Names long enough that the listing takes several reads of its buffer.
    std::set<std::string> files;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "ファイル名の長い項目-" + std::to_string(i) + std::string(40, 'x');
        test::WriteFile(dir / name, "x");
        files.insert(name);
    }
    test::MakeFolders(dir / "フォルダ");

    fs::Opened folder = fs::OpenFolder(dir.path());
    ASSERT_TRUE(folder.fd) << folder.error.number();
    fs::FolderReader reader;
    reader.Start(folder.fd.get());
    std::map<std::string, fs::ListedEntry> listed;
    std::map<std::string, std::string> names;
    fs::ListedEntry entry;
    while (reader.Next(entry)) {
        // The key is a string of its own, since the same entry is filled again by each call; from
        // the stored entries only the type and the inode are read later.
        const std::string name(entry.name);
        // emplace does not overwrite, so a name that comes back a second time shows as false here.
        EXPECT_TRUE(listed.emplace(name, entry).second) << "listed twice: " << name;
    }
    // Next returns false at the end and on a failure alike; only an error of 0 says the listing is
    // complete.
    EXPECT_EQ(reader.error(), 0);
    // 400 files and one folder make 401, so "." and ".." must not be among the entries.
    EXPECT_EQ(listed.size(), files.size() + 1);
    for (const std::string& name : files) {
        // Asserted before the map is indexed, because operator[] would add an empty entry for a
        // name that is missing.
        ASSERT_EQ(listed.count(name), 1u) << name;
        EXPECT_EQ(listed[name].type, fs::ListedType::File) << name;
        // The listing's file number is the identity the opened file has.
        const fs::OpenedFile file = fs::OpenFileAt(folder.fd.get(), name.c_str(), true);
        ASSERT_TRUE(file.fd) << name;
        EXPECT_EQ(file.entry.identity.inode, listed[name].inode) << name;
    }
    EXPECT_EQ(listed["フォルダ"].type, fs::ListedType::Folder);
}

TEST(WindowsDoor, AListingThatCannotBeReadIsAnErrorNotItsEnd) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "x");
    const fs::OpenedFile file = fs::OpenFile(dir / "file");
    ASSERT_TRUE(file.fd);
    fs::FolderReader reader;
    // The descriptor is a file's, not a folder's. Start reports nothing here, so the failure has
    // to come out of the first Next, with an error that sets it apart from an empty folder.
    reader.Start(file.fd.get());
    fs::ListedEntry entry;
    EXPECT_FALSE(reader.Next(entry));
    EXPECT_NE(reader.error(), 0);
}

TEST(WindowsDoor, OneFileThroughTwoPathsHasOneIdentity) {
    test::TempDir dir;
    test::WriteFile(dir / "a\\Item.dat", "x");
    // The same leaf name and the same content as in the other folder, so an identity drawn from
    // either would wrongly match.
    test::WriteFile(dir / "b\\Item.dat", "x");
    // A hard link is a second name of the same file, so it must share the identity although its
    // path differs.
    ASSERT_TRUE(CreateHardLinkW(test::WidePath(dir / "hard.dat").c_str(),
                                test::WidePath(dir / "a\\Item.dat").c_str(), nullptr));
    const auto a = fs::Look(dir / "a\\Item.dat");
    // Mixes both separators and goes through "..", so the path text differs from the first one
    // while the file is the same.
    const auto again = fs::Look(dir.path() + "/b/../a/./Item.dat");
    const auto hard = fs::Look(dir / "hard.dat");
    const auto other = fs::Look(dir / "b\\Item.dat");
    ASSERT_TRUE(a && again && hard && other);
    EXPECT_EQ(a->identity, again->identity);
    EXPECT_EQ(a->identity, hard->identity);
    EXPECT_NE(a->identity, other->identity);
    // Rules out a file number that was never filled in.
    EXPECT_NE(a->identity.inode, 0u);
    // And through an open folder, and an open descriptor.
    fs::Opened folder = fs::OpenFolderForLookup(dir / "a");
    ASSERT_TRUE(folder.fd);
    const auto at = fs::LookAt(folder.fd.get(), "Item.dat");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->identity, a->identity);
    const fs::OpenedFile opened = fs::OpenFileAt(folder.fd.get(), "Item.dat");
    ASSERT_TRUE(opened.fd);
    EXPECT_EQ(fs::LookAtOpen(opened.fd.get())->identity, a->identity);
}

TEST(WindowsDoor, NamesInAFolderAreOpenedAsTheyAreAndPathsBelowItResolve) {
    test::TempDir dir;
    test::WriteFile(dir / "top\\sub\\B.pli", "B");
    test::WriteFile(dir / "top\\C.pli", "C");
    fs::Opened top = fs::OpenFolderForLookup(dir / "top");
    ASSERT_TRUE(top.fd);
    struct Case {
        const char* name;
        bool found;
    };
    // Either separator divides, and "." and ".." are resolved: "sub/../C.pli" ends at the C.pli of
    // the open folder itself. "C.pli:x" would name a stream of a file that exists, and is still
    // not found; "sub" exists but is a folder.
    for (const Case c : {Case{"C.pli", true}, Case{"sub/B.pli", true}, Case{"sub\\B.pli", true},
                         Case{"sub/../C.pli", true}, Case{"./C.pli", true}, Case{"C.pli:x", false},
                         Case{"missing.pli", false}, Case{"sub", false}}) {
        const fs::OpenedFile file = fs::OpenFileAt(top.fd.get(), c.name);
        EXPECT_EQ(static_cast<bool>(file.fd), c.found) << c.name << " " << file.error.number();
    }
    // The table only shows that no descriptor came back. These two pin down why: a folder opened
    // as a file is EISDIR, a missing name ENOENT.
    EXPECT_EQ(fs::OpenFileAt(top.fd.get(), "sub").error, fs::Error::System(EISDIR));
    EXPECT_EQ(fs::OpenFileAt(top.fd.get(), "missing").error, fs::Error::System(ENOENT));
}

// The tests' check that nothing is left open sees what the door holds open.
TEST(WindowsDoor, OpenFilesBelowAFolderAreSeenUntilClosed) {
    test::TempDir dir;
    test::WriteFile(dir / "sub/f", "x");
    {
        // Both descriptors live only in this inner block, so they must be closed by the time the
        // last check expects an empty list.
        const fs::OpenedFile file = fs::OpenFile(dir / "sub/f");
        const fs::Opened folder = fs::OpenFolder(dir / "sub");
        ASSERT_TRUE(file.fd && folder.fd);
        EXPECT_EQ(test::OpenFilesBelow(dir.path()).size(), 2u);
        // A path that names the file itself counts that file, and the open folder above it is left
        // out.
        EXPECT_EQ(test::OpenFilesBelow(dir / "sub/f").size(), 1u);
    }
    EXPECT_EQ(test::OpenFilesBelow(dir.path()), std::vector<std::string>{});
}

TEST(WindowsDoor, ReadsSeeksAndSecondDescriptorsShareTheFile) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "0123456789");
    fs::OpenedFile file = fs::OpenFile(dir / "f");
    ASSERT_TRUE(file.fd);
    EXPECT_EQ(file.entry.size, 10u);
    char buffer[16];
    EXPECT_EQ(fs::Read(file.fd.get(), buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    fs::Opened copy = fs::Duplicate(file.fd.get());
    ASSERT_TRUE(copy.fd);
    // The duplicate shares the file position: 4 bytes were read through the first descriptor, so
    // the copy stands at 4 as well.
    EXPECT_EQ(fs::Seek(copy.fd.get(), 0, SEEK_CUR), 4);
    // Two back from the end of 10 bytes is 8. The move shows through the first descriptor, whose
    // next read gets only the 2 bytes left, and then 0 for the end.
    EXPECT_EQ(fs::Seek(copy.fd.get(), -2, SEEK_END), 8);
    EXPECT_EQ(fs::Read(file.fd.get(), buffer, sizeof buffer), 2);
    EXPECT_EQ(fs::Read(file.fd.get(), buffer, sizeof buffer), 0);
    // A position before the start is refused with -1.
    EXPECT_EQ(fs::Seek(file.fd.get(), -1, SEEK_SET), -1);
}

// --- Links: reparse points, never followed by the scan ---

TEST(WindowsDoor, AListedLinkToAFolderIsALinkAndLookingAtItFollowsIt) {
    test::TempDir dir;
    const auto links = test::LinkTree(dir);
    // Creating symbolic links can need a privilege or a setting on Windows, so their absence skips
    // the test and does not fail it.
    if (!links) GTEST_SKIP() << "the system makes no symbolic link here";
    fs::Opened tree = fs::OpenFolder(*links + "/tree");
    ASSERT_TRUE(tree.fd);
    fs::FolderReader reader;
    reader.Start(tree.fd.get());
    std::map<std::string, fs::ListedType> listed;
    fs::ListedEntry entry;
    while (reader.Next(entry)) listed[std::string(entry.name)] = entry.type;
    // The whole map is compared, so an extra entry fails too. "c" must be listed as a link
    // although it leads to a folder, since that type is what tells a caller not to descend.
    EXPECT_EQ(listed, (std::map<std::string, fs::ListedType>{{"a", fs::ListedType::Folder},
                                                             {"b", fs::ListedType::Folder},
                                                             {"c", fs::ListedType::Link}}));
    const auto looked = fs::LookAt(tree.fd.get(), "c");
    ASSERT_TRUE(looked);
    EXPECT_EQ(looked->kind, fs::Kind::Folder);
    // LookAt gives the target's identity, not the link's own; only the listing shows that "c" is a
    // link.
    EXPECT_EQ(looked->identity, fs::Look(*links + "/elsewhere")->identity);
}

TEST(WindowsDoor, TheScanPassesOverFolderLinksAndReadsAnItemFileLink) {
    test::TempDir dir;
    const auto links = test::LinkTree(dir);
    if (!links) GTEST_SKIP() << "the system makes no symbolic link here";
    MemoryExport out;
    test::ExportNewToMemory(*links + "/tree", out);
    // "c" is missing from the expected document, while the linked item in "b" is there.
    EXPECT_EQ(out.document, Golden()
                                .Folder(1, "a")
                                .Item("a", "http://a/")
                                .Folder(1, "b")
                                .Item("linked", "http://linked/")
                                .bytes());
    // A folder link that is passed over is no read failure, so it must not be reported as one.
    EXPECT_TRUE(out.run.unreadable().empty());
}

// --- Paths past MAX_PATH ---

TEST(WindowsDoor, ATreeFarPastMaxPathIsExportedWhole) {
    test::TempDir dir;
    // The tree's own path is past MAX_PATH already, and its deepest folder past 1,000 characters.
    std::string top = dir.path();
    // Three names of 90 characters with their separators add 273, past the 260 of MAX_PATH
    // whatever the temporary folder is called.
    for (int i = 0; i < 3; ++i) top += "\\" + std::string(90, static_cast<char>('p' + i));
    std::string folder = top;
    Golden golden;
    // Each level adds 121 characters inside the one before, 968 over the eight levels. The letters
    // run from 'b' to 'i', so every level has its own name.
    for (int level = 1; level <= 8; ++level) {
        const std::string name = std::string(120, static_cast<char>('a' + level));
        folder += "\\" + name;
        test::WriteFile(folder + "\\Item.dat", Item("page" + std::to_string(level)));
        // Golden is filled in the order the document must have: a folder, its item, then the
        // folder inside it.
        golden.Folder(level, name)
            .Item("page" + std::to_string(level), "http://page" + std::to_string(level) + "/");
    }
    ASSERT_GT(folder.size(), 1000u);
    MemoryExport out;
    test::ExportNewToMemory(top, out);
    EXPECT_EQ(out.document, golden.bytes());
    EXPECT_TRUE(out.run.unreadable().empty());
    EXPECT_TRUE(ExistsAsFolder(top));
    EXPECT_TRUE(FileExists(folder + "\\Item.dat"));
    EXPECT_EQ(FileLength(folder + "\\Item.dat"), Item("page8").size());
}

// --- UTF-16 names ---

TEST(WindowsDoor, NamesAreWrittenInCp932AndOnlyWhatItLacksAsQuestionMarks) {
    test::TempDir dir;
    const std::string tree = dir / "tree";
    // "ソ表" has CP932 bytes of 0x5C; "café" and a character beyond the BMP do not fit; a lone
    // surrogate is a name only UTF-16 can hold.
    const std::string loneSurrogate = "x\xED\xA0\x80y";
    for (const std::string& name :
         {std::string("ソ表"), std::string("café"), std::string("\xF0\x9F\x98\x80")}) {
        test::WriteFile(tree + "\\" + name + "\\Item.dat", Item("p"));
    }
    // Wine keeps names in the host's UTF-8, which has no lone surrogate.
    const bool surrogateName =
        CreateDirectoryW(test::WidePath(tree + "\\" + loneSurrogate).c_str(), nullptr) != 0;
    if (surrogateName) test::WriteFile(tree + "\\" + loneSurrogate + "\\Item.dat", Item("p"));
    MemoryExport out;
    test::ExportNewToMemory(tree, out);
    const std::string document = out.document;
    EXPECT_NE(document.find("Name=" + cp932::FromUtf8("ソ表") + "\r\n"), std::string::npos);
    EXPECT_NE(document.find("Name=caf?\r\n"), std::string::npos);
    // The character beyond the BMP takes two UTF-16 units, yet it must give one question mark, not
    // two.
    EXPECT_NE(document.find("Name=?\r\n"), std::string::npos);
    EXPECT_EQ(document.find("Name=x?y\r\n") != std::string::npos, surrogateName);
    // Every folder is read (its page written), and the inexact ones are named.
    EXPECT_EQ(std::count(document.begin(), document.end(), '['), surrogateName ? 8 : 6) << document;
    EXPECT_TRUE(out.run.unreadable().empty());
    std::set<std::string> inexact(out.run.inexactFolders().begin(), out.run.inexactFolders().end());
    // The names are reported below the tree with "/" although the folders were made with a
    // backslash. They keep their full UTF-8 form, not the question marks of the document.
    std::set<std::string> expected{tree + "/café", tree + "/\xF0\x9F\x98\x80"};
    if (surrogateName) expected.insert(tree + "/" + loneSurrogate);
    EXPECT_EQ(inexact, expected);
}

// A lone surrogate, as the door gives it, is a character CP932 lacks; CP932 bytes that are no
// UTF-8 stay as they stand.
TEST(WindowsDoor, ALoneSurrogateOfANameIsAQuestionMark) {
    struct Case {
        std::string name, bytes;
        bool exact;
    };
    // In the second case U+DFFF stands before U+D800, the wrong order for a pair, so each gives
    // its own mark. 83 5C is already "ソ" in CP932 and cannot be UTF-8, since 83 is no lead byte;
    // it passes unchanged and counts as exact.
    for (const Case& c :
         {Case{"x\xED\xA0\x80y", "x?y", false}, Case{"\xED\xBF\xBF\xED\xA0\x80", "??", false},
          Case{"ソ\xED\xB0\x80", cp932::FromUtf8("ソ") + "?", false},
          Case{"\x83\x5C", "\x83\x5C", true}, Case{"ソ", cp932::FromUtf8("ソ"), true}}) {
        const cp932::NativeName native = cp932::FromNativeName(c.name);
        EXPECT_EQ(native.bytes, c.bytes) << c.name;
        EXPECT_EQ(native.exact, c.exact) << c.name;
    }
}

TEST(WindowsDoor, AnItemListNamedInCp932IsFoundByItsCharacters) {
    test::TempDir dir;
    // The tree file names its folders in CP932, the lists are named in UTF-16.
    test::WriteFile(dir / "t.pkr", cp932::FromUtf8("ソ表\r\nNone\r\n"));
    // "ソ" ends in the byte 5C in CP932, which is also the backslash. The list is found only if the
    // tree's bytes are turned into characters before they are used as a path.
    test::WriteFile(dir / "ソ表.pli", "<NAME>p\r\n<URL>http://p/\r\n<COMM>\r\n");
    MemoryExport out;
    test::ExportOldToMemory(dir / "t.pkr", out);
    // "None" has no list beside the tree file, and still gets its folder, with no items.
    EXPECT_EQ(out.document, Golden()
                                .Folder(1, cp932::FromUtf8("ソ表"))
                                .Item("p", "http://p/")
                                .Folder(1, "None")
                                .bytes());
}

// --- What a thread keeps ---

// A thread's converter and spare buffer go when it ends, without touching storage the runtime
// has freed by then (as MinGW's thread_local destructors would).
TEST(WindowsDoor, WhatAThreadKeepsIsReleasedWhenItEnds) {
    // Declared outside the thread and read only after join, so the counter outlives the callback
    // that is given its address.
    std::atomic<int> released{0};
    std::string converted;
    std::thread([&] {
        // The lambda captures nothing, so it can be passed as a plain function; the counter
        // travels through the pointer argument instead.
        ReleaseAtThreadExit([](void* count) { ++*static_cast<std::atomic<int>*>(count); },
                            &released);
        // The conversion here and the line reader below make this thread use the converter and
        // buffer that have to go when it ends.
        converted = cp932::FromUtf8("ソ表");
        test::TempDir dir;
        test::WriteFile(dir / "lines", "a\r\nb\r\n");
        LineReader reader(dir / "lines");
        converted += reader.ReadLine();
    }).join();
    // Exactly one call: 0 would mean the exit was missed, 2 that it ran twice.
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(converted, cp932::FromUtf8("ソ表") + "a");
}

// --- The probes: hidden and system attributes; devices ---

TEST(WindowsDoor, TheProbesHideWhatTheSystemMarksHidden) {
    test::TempDir dir;
    test::WriteFile(dir / "hidden.pkr", "x");
    test::WriteFile(dir / "system.pkr", "x");
    test::WriteFile(dir / ".dot.pkr", "x");
    test::WriteFile(dir / "hiddenfolder\\inside.pkr", "x");
    test::MakeFolders(dir / "systemfolder");
    test::AddAttributes(dir / "hidden.pkr", FILE_ATTRIBUTE_HIDDEN);
    test::AddAttributes(dir / "system.pkr", FILE_ATTRIBUTE_SYSTEM);
    test::AddAttributes(dir / "hiddenfolder", FILE_ATTRIBUTE_HIDDEN);
    test::AddAttributes(dir / "systemfolder", FILE_ATTRIBUTE_SYSTEM);
    struct Case {
        std::string path;
        bool fileExists, existsAsFile, existsAsFolder;
    };
    // A leading dot hides nothing on Windows; Wine marks such a file hidden itself.
    const bool dotHidden =
        (GetFileAttributesW(test::WidePath(dir / ".dot.pkr").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    // FileExists still sees hidden and system files, while the other two probes do not.
    // ExistsAsFolder also answers true for a visible file such as inside.pkr, so it does not tell
    // a folder from a file. A hidden folder hides itself, not what lies inside it.
    for (const Case& c : {Case{dir / "hidden.pkr", true, false, false},
                          Case{dir / "system.pkr", true, false, false},
                          Case{dir / ".dot.pkr", true, !dotHidden, !dotHidden},
                          Case{dir / "hiddenfolder", false, false, false},
                          Case{dir / "hiddenfolder\\", false, false, false},
                          Case{dir / "hiddenfolder\\inside.pkr", true, true, true},
                          Case{dir / "systemfolder", false, false, false},
                          Case{dir.path(), false, false, true}, Case{"C:\\", false, false, true}}) {
        EXPECT_EQ(FileExists(c.path), c.fileExists) << c.path;
        EXPECT_EQ(ExistsAsFile(c.path), c.existsAsFile) << c.path;
        EXPECT_EQ(ExistsAsFolder(c.path), c.existsAsFolder) << c.path;
    }
}

TEST(WindowsDoor, DevicesAndPipesAreNeverOpened) {
    // The process number keeps runs at the same time from meeting on one pipe name.
    const std::wstring pipeName =
        L"\\\\.\\pipe\\piko-door-test-" + std::to_wstring(GetCurrentProcessId());
    // Overlapped, so that the connect at the end of the test returns at once and does not wait for
    // a client.
    const HANDLE pipe =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string pipePath = win::Utf8FromWide(pipeName);
    for (const std::string& path :
         {std::string("NUL"), std::string("CON"), std::string("\\\\.\\NUL"),
          std::string("\\\\?\\pipe\\piko"), pipePath}) {
        EXPECT_FALSE(FileExists(path)) << path;
        EXPECT_FALSE(ExistsAsFile(path)) << path;
        EXPECT_FALSE(ExistsAsFolder(path)) << path;
        // Look still answers for a device, with the kind Other, so a caller can tell it from a
        // name that does not exist.
        const auto entry = fs::Look(path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(entry->kind, fs::Kind::Other) << path;
        // Each way of opening has its own refusal: no regular file for OpenFile, ENOTDIR for
        // OpenFolder.
        EXPECT_EQ(fs::OpenFile(path).error, fs::Error::NotRegularFile()) << path;
        EXPECT_EQ(fs::OpenFolder(path).error, fs::Error::System(ENOTDIR)) << path;
    }
    // No client ever connected to the pipe: its server would see one at once.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(ConnectNamedPipe(pipe, &overlapped));
    // Pending means that the server is still waiting for its first client. Had one of the calls
    // above connected, the error would be a different one. It is read right after the connect,
    // before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // The pending connect still refers to the OVERLAPPED on this stack and to its event, so it is
    // cancelled before either goes away.
    CancelIo(pipe);
    CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
}

}  // namespace
}  // namespace piko
