// The document's file on Windows, under Wine: what a replaced document keeps (its attributes, its
// creation time, its access control list where the system shows one), which destinations are
// written over instead (several hard links) or directly (NUL, a named pipe), that an export that
// does not complete leaves the old document and no file of its own, and destinations beyond
// MAX_PATH. tests/engine/output_file_test.cpp has the cases every system shares.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_spool.h"
#include "document_writer.h"
#include "export_error.h"
#include "export_run.h"
#include "file_system_write.h"
#include "golden.h"
#include "output_file.h"
#include "test_support.h"
#include "windows_support.h"

namespace piko {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Op = ExportError::Operation;

std::wstring Long(const std::string& path) { return *win::LongPath(path); }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(win::Utf8FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

struct FileFacts {
    DWORD attributes = 0;
    FILETIME created{};
    fs::Identity identity;
    DWORD links = 0;
};

FileFacts FactsOf(const std::string& path) {
    const HANDLE file = CreateFileW(Long(path).c_str(), FILE_READ_ATTRIBUTES, 7, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return FileFacts{info.dwFileAttributes, info.ftCreationTime,
                     fs::Identity{info.dwVolumeSerialNumber,
                                  (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow},
                     info.nNumberOfLinks};
}

std::string Document(int folders) {
    test::Golden golden;
    for (int i = 0; i < folders; ++i) golden.Folder(1, "F" + std::to_string(i));
    return golden.bytes();
}

void Fill(OutputFile& file, int folders) {
    DocumentWriter writer(file);
    writer.StartDocument();
    for (int i = 0; i < folders; ++i) writer.AppendFolderBlock(1, "F" + std::to_string(i));
    writer.Flush();
}

OutputMode WriteDocument(const std::string& path, int folders = 1) {
    OutputFile file(path);
    Fill(file, folders);
    file.Commit();
    return file.mode();
}

// The DACL as the system gives it back, in the security descriptor language.
std::string DaclOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Long(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return "";
    }
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    const std::string dacl = text != nullptr ? win::Utf8FromWide(text) : "";
    LocalFree(text);
    LocalFree(descriptor);
    return dacl;
}

bool SetDacl(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    const BOOL set = SetFileSecurityW(Long(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != FALSE;
}

// The folder a destination's file is made in: either separator divides, and a drive's root or
// current folder is never cut.
TEST(WindowsOutput, PathsDivideAtEitherSeparatorAndNeverAboveTheirRoot) {
    struct Case {
        const char* path;
        const char* folder;
        const char* leaf;
    };
    for (const Case& c :
         {Case{"doc.fk", ".", "doc.fk"}, Case{"a\\b/doc.fk", "a\\b", "doc.fk"},
          Case{"a/b\\doc.fk", "a/b", "doc.fk"}, Case{"C:\\doc.fk", "C:\\", "doc.fk"},
          Case{"C:doc.fk", "C:", "doc.fk"}, Case{"\\doc.fk", "\\", "doc.fk"},
          Case{"\\\\?\\C:\\doc.fk", "\\\\?\\C:\\", "doc.fk"},
          Case{"\\\\?\\C:\\a\\doc.fk", "\\\\?\\C:\\a", "doc.fk"},
          Case{"\\\\server\\share\\doc.fk", "\\\\server\\share", "doc.fk"}}) {
        EXPECT_EQ(fs::FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(fs::LeafOfPath(c.path), c.leaf) << c.path;
    }
    EXPECT_EQ(fs::InFolder("C:\\", "doc.fk"), "C:\\doc.fk");
    EXPECT_EQ(fs::InFolder("C:\\tmp", "doc.fk"), "C:\\tmp\\doc.fk");
}

// A name no file can have, or one of a file's streams, is refused before anything is written;
// the dots and spaces that end a name are dropped, as the system drops them.
TEST(WindowsOutput, NamesAreTheSystemsOwn) {
    TempDir dir;
    WriteFile(dir / "doc.fk", "old");
    for (const char* name : {"a?b.fk", "a*b.fk", "a<b.fk", "a|b.fk", "doc.fk:x", "new.fk:x"}) {
        try {
            OutputFile file(dir / name);
            ADD_FAILURE() << name << " was opened";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), Op::CreateDocument) << name;
            EXPECT_EQ(error.errorNumber(), EINVAL) << name;
        }
    }
    EXPECT_EQ(WriteDocument(dir / "new.fk. .", 2), OutputMode::Replace);
    EXPECT_EQ(WriteDocument(dir / "doc.fk.", 2), OutputMode::Replace);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"doc.fk", "new.fk"}));
    EXPECT_EQ(ReadFile(dir / "doc.fk"), Document(2));
}

// Replacing gives the new file what ReplaceFileW would keep: the hidden and system attributes,
// the creation time, and the access control list exactly (shown where the system keeps one).
TEST(WindowsOutput, AReplacedDocumentKeepsItsAttributesCreationTimeAndAcl) {
    TempDir dir;
    const std::string document = dir / "doc.fk";
    WriteFile(document, "old");
    const HANDLE file = CreateFileW(Long(document).c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILE_BASIC_INFO basic{};
    basic.CreationTime.QuadPart = 125911584000000000LL;  // 2000-01-01
    basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic));
    CloseHandle(file);
    // Protected from the folder's inheritance: everybody may read and write, the users only read.
    // Wine shows a list made of the file's POSIX mode instead of the one set.
    const std::string acl = "D:P(A;;FA;;;WD)(A;;FR;;;BU)";
    const bool withAcl =
        SetDacl(document, L"D:P(A;;FA;;;WD)(A;;FR;;;BU)") && DaclOf(document) == acl;
    const FileFacts before = FactsOf(document);
    // Wine keeps no creation time of its own: it shows another time there.
    const bool withCreationTime =
        ULARGE_INTEGER{{before.created.dwLowDateTime, before.created.dwHighDateTime}}.QuadPart ==
        static_cast<ULONGLONG>(basic.CreationTime.QuadPart);

    EXPECT_EQ(WriteDocument(document, 3), OutputMode::Replace);
    const FileFacts after = FactsOf(document);
    EXPECT_EQ(ReadFile(document), Document(3));
    EXPECT_NE(after.identity, before.identity) << "not replaced";
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(after.attributes & kept, kept);
    if (withCreationTime) {
        EXPECT_EQ(CompareFileTime(&after.created, &before.created), 0);
    }
    if (withAcl) {
        EXPECT_EQ(DaclOf(document), acl);
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.fk"});

    // A document new in its folder gets what the folder gives new files: no attribute of the
    // replacing file's making.
    EXPECT_EQ(WriteDocument(dir / "new.fk"), OutputMode::Replace);
    EXPECT_EQ(FactsOf(dir / "new.fk").attributes & kept, 0u);
}

// A read-only document cannot be opened for writing: refused before anything is written, as on
// Linux, and never got round by replacing it.
TEST(WindowsOutput, AReadOnlyDocumentIsRefused) {
    TempDir dir;
    const std::string document = dir / "doc.fk";
    WriteFile(document, "old");
    ASSERT_TRUE(SetFileAttributesW(Long(document).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        WriteDocument(document);
        ADD_FAILURE() << "a read-only document was written";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), Op::CreateDocument);
        EXPECT_EQ(error.errorNumber(), EACCES);
    }
    EXPECT_EQ(ReadFile(document), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.fk"});
}

// A document of several hard links is written over from a complete copy: it stays one file, and
// every link shows the new document. Nothing of the copy remains.
TEST(WindowsOutput, AHardLinkedDocumentIsRewrittenAndEveryLinkShowsIt) {
    TempDir dir;
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string document = dir / "doc.fk";
    const std::string other = dir / "other.fk";
    WriteFile(document, std::string(100000, 'o'));
    ASSERT_TRUE(CreateHardLinkW(Long(other).c_str(), Long(document).c_str(), nullptr));
    const FileFacts before = FactsOf(document);

    {
        OutputFile uncommitted(document);
        EXPECT_EQ(uncommitted.mode(), OutputMode::Rewrite);
        Fill(uncommitted, 100);
    }
    EXPECT_EQ(ReadFile(other), std::string(100000, 'o'));
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});

    EXPECT_EQ(WriteDocument(document, 3), OutputMode::Rewrite);
    EXPECT_EQ(ReadFile(document), Document(3));
    EXPECT_EQ(ReadFile(other), Document(3));
    EXPECT_EQ(FactsOf(document).identity, before.identity);
    EXPECT_EQ(FactsOf(other).links, 2u);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"doc.fk", "other.fk", "tmp"}));
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

std::atomic<bool> firstRewriting{false};
std::atomic<bool> secondWaited{false};

// Two exports writing copies over one document take turns (the lock binds Windows programs),
// so that the document is one of them, whole.
TEST(WindowsOutput, TwoRewritesOfOneDocumentTakeTurns) {
    TempDir dir;
    const test::TemporaryFolderFor copies(dir / "tmp");
    const std::string document = dir / "doc.fk";
    WriteFile(document, "old");
    ASSERT_TRUE(CreateHardLinkW(Long(dir / "other.fk").c_str(), Long(document).c_str(), nullptr));
    firstRewriting = false;
    secondWaited = false;
    commit_seam::SetHook([](CommitStep step) {
        if (step == CommitStep::Waiting) secondWaited = true;
        if (step != CommitStep::Rewriting || firstRewriting.exchange(true)) return;
        for (int i = 0; i < 500 && !secondWaited; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    OutputFile first(document);
    OutputFile second(document);
    ASSERT_EQ(first.mode(), OutputMode::Rewrite);
    ASSERT_EQ(second.mode(), OutputMode::Rewrite);
    Fill(first, 5000);
    Fill(second, 3);
    std::thread firstCommit([&] { first.Commit(); });
    while (!firstRewriting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second.Commit();
    firstCommit.join();
    commit_seam::SetHook(nullptr);
    EXPECT_TRUE(secondWaited) << "the second export did not wait for the first";
    EXPECT_EQ(ReadFile(document), Document(3));
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

// An export that does not complete (cancelled, failed, or its commit refused) leaves the old
// document byte for byte, and no file of its own: the replacement was marked to go with its
// handle from the start.
TEST(WindowsOutput, AnExportThatDoesNotCompleteLeavesTheOldDocumentAndNoFile) {
    TempDir dir;
    const std::string document = dir / "doc.fk";
    const std::string old(300000, 'z');
    WriteFile(document, old);
    {
        OutputFile file(document);
        EXPECT_EQ(file.mode(), OutputMode::Replace);
        Fill(file, 5000);
        EXPECT_EQ(ReadFile(document), old);
    }
    {
        OutputFile fresh(dir / "new.fk");
        Fill(fresh, 5000);
    }
    EXPECT_EQ(ReadFile(document), old);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.fk"});

    // A commit that fails: the name is taken meanwhile by a folder, which no file replaces.
    {
        OutputFile file(dir / "later.fk");
        Fill(file, 3);
        ASSERT_TRUE(CreateDirectoryW(Long(dir / "later.fk").c_str(), nullptr));
        try {
            file.Commit();
            ADD_FAILURE() << "a folder was replaced";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), Op::ReplaceDocument) << error.what();
        }
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"doc.fk", "later.fk"}));
}

// NUL, however it is spelled, takes the document as it is written.
TEST(WindowsOutput, NulIsWrittenDirectly) {
    for (const char* device : {"NUL", "nul", "\\\\.\\NUL"}) {
        EXPECT_EQ(WriteDocument(device, 3), OutputMode::Direct) << device;
    }
}

// A named pipe is written directly; one without a server is refused at once, and is never made.
TEST(WindowsOutput, NamedPipesAreWrittenDirectly) {
    const std::string name =
        "\\\\.\\pipe\\piko2fennick-test-" + std::to_string(GetCurrentProcessId());
    try {
        OutputFile unread(name);
        ADD_FAILURE() << "a pipe without a server was opened";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.errorNumber(), ENXIO);
    }
    const HANDLE server = CreateNamedPipeW(Long(name).c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string received;
    std::thread reader([&] {
        ConnectNamedPipe(server, nullptr);
        char block[1000];
        DWORD got = 0;
        while (::ReadFile(server, block, sizeof block, &got, nullptr) && got > 0) {
            received.append(block, got);
        }
    });
    // Far more than the pipe holds: the writes wait for the reader.
    EXPECT_EQ(WriteDocument(name, 5000), OutputMode::Direct);
    reader.join();
    CloseHandle(server);
    EXPECT_EQ(received, Document(5000));
}

// A pipe whose reader never reads: the write waits, and ends as soon as a stop is asked for.
TEST(WindowsOutput, AWriteThatWaitsForAPipeEndsOnAStop) {
    const std::string name =
        "\\\\.\\pipe\\piko2fennick-stop-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(Long(name).c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    struct LaterStop : ExportObserver {
        bool StopRequested() override { return stop.load(); }
        std::atomic<bool> stop{false};
    } observer;
    ExportRun run(&observer);
    OutputFile file(name, &run);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        observer.stop.store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(file.Write(std::string(4 << 20, 'x')), ExportCancelled);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    CloseHandle(server);
}

// Far past MAX_PATH: the folder is reached in the long form, and both the new document and its
// replacement work there.
TEST(WindowsOutput, ADestinationInAFolderWithAVeryLongPath) {
    TempDir dir;
    std::string folder = dir.path();
    while (folder.size() < 600) folder += "\\" + std::string(60, 'f');
    test::MakeFolders(folder);
    const std::string document = folder + "\\" + std::string(120, 'n') + ".fk";
    EXPECT_EQ(WriteDocument(document, 2), OutputMode::Replace);
    EXPECT_EQ(WriteDocument(document, 3), OutputMode::Replace);
    EXPECT_EQ(ReadFile(document), Document(3));
    EXPECT_EQ(Names(folder), std::vector<std::string>{std::string(120, 'n') + ".fk"});
}

// The archive spool's file: its bytes come back as written, and nothing of it is in the
// temporary folder once it is gone.
TEST(WindowsOutput, TheArchiveSpoolLeavesNoFile) {
    TempDir dir;
    const test::TemporaryFolderFor temporary(dir / "tmp");
    ExportRun run(nullptr);
    {
        ArchiveSpool spool;
        std::string bytes(ArchiveSpool::kMemoryLimit + 300000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        spool.Append(bytes.data(), bytes.size());
        spool.Truncate(bytes.size() - 1000);
        const SpoolSpan span{ArchiveSpool::kMemoryLimit - 5, 200000};
        const auto source = spool.Open(span, run);
        std::string back;
        char block[65536];
        for (std::size_t n; (n = source->Read(block, sizeof block)) > 0;) back.append(block, n);
        EXPECT_EQ(back, bytes.substr(span.at, span.size));
    }
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{});
}

}  // namespace
}  // namespace piko
