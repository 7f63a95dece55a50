// Archives a careless or hostile sender could make: each ends in an error that names the archive
// and the entry, and nothing is written but (at most) the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "archive_export.h"
#include "archive_fixtures.h"
#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "snapshot.h"
#include "test_support.h"

namespace piko {
namespace {

using Operation = ExportError::Operation;
using test::TempDir;

constexpr const char* kItemLine = "t\thttp://u/\r\n";

class HostileArchive : public testing::Test {
  protected:
    void SetUp() override {
        if (test::FindTool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
        test::WriteFile(dir_ / "item", kItemLine);
    }

    // A tar of the entries an mtree text describes ("contents=item" refers to a small Item.dat).
    std::string TarOf(const std::string& mtree, const std::string& name = "h.tar") {
        test::WriteFile(dir_ / "entries.mtree", "#mtree\n" + mtree);
        test::RunTool(dir_.path(), {"bsdtar", "-P", "-cf", name, "@entries.mtree"});
        return dir_ / name;
    }

    // The error the export raises; fails the test when it raises none.
    std::optional<ExportError> ErrorOf(const std::string& source,
                                       std::optional<SourceKind> kind = std::nullopt) {
        return test::ExportErrorOf(source, dir_ / "refused.fk", kind);
    }

    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

TEST_F(HostileArchive, NamesReachingOutsideAreRefused) {
    struct Case {
        const char* mtree;
        const char* entry;
    };
    for (const Case& c : {Case{"../evil/Item.dat type=file contents=item\n", "../evil/Item.dat"},
                          Case{"T/../../x.pkr type=file contents=item\n", "T/../../x.pkr"},
                          Case{"T/a/readme.txt type=file contents=item\n"
                               "T/b/../../c type=file contents=item\n",
                               "T/b/../../c"}}) {
        const auto error = ErrorOf(TarOf(c.mtree));
        ASSERT_TRUE(error) << c.mtree;
        EXPECT_EQ(error->operation(), Operation::UnsafeEntryName);
        EXPECT_EQ(error->entry(), c.entry);
        EXPECT_EQ(error->path(), dir_ / "h.tar");
    }
    // An absolute name (tar -P keeps it).
    test::WriteFile(dir_ / "abs/T/x/Item.dat", kItemLine);
    test::RunTool(dir_.path(), {"bsdtar", "-P", "-cf", "abs.tar", "-s", ",^abs,/abs,", "abs"});
    const auto error = ErrorOf(dir_ / "abs.tar");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::UnsafeEntryName);
    EXPECT_EQ(error->entry().front(), '/');
}

TEST_F(HostileArchive, DuplicateEntriesSayWhichIsMeant) {
    const std::string tar = TarOf("T/a/Item.dat type=file contents=item\n");
    // Appended again, as "tar -r" does with a newer copy: unpacked, the later one would count.
    test::RunTool(dir_.path(), {"bsdtar", "-P", "-rf", "h.tar", "@entries.mtree"});
    const auto error = ErrorOf(tar);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::DuplicateEntry);
    EXPECT_EQ(error->entry(), "T/a/Item.dat");

    // A duplicate the export does not need is no reason to refuse.
    TarOf("T/a/Item.dat type=file contents=item\nT/photo.jpg type=file contents=item\n", "d.tar");
    test::WriteFile(dir_ / "entries.mtree", "#mtree\nT/photo.jpg type=file contents=item\n");
    test::RunTool(dir_.path(), {"bsdtar", "-P", "-rf", "d.tar", "@entries.mtree"});
    EXPECT_EQ(Export(std::nullopt, dir_ / "d.tar", dir_ / "out.fk").folders, 1u);
}

TEST_F(HostileArchive, LinksAreNotFollowed) {
    for (const char* mtree : {"T/a/Item.dat type=file contents=item\n"
                              "T/b/Item.dat type=link link=../a/Item.dat\n",
                              "T/x.pkr type=link link=/etc/passwd\n",
                              // Through a link to a folder.
                              "D/a/Item.dat type=file contents=item\nT type=link link=D\n"
                              "T/b/Item.dat type=file contents=item\n"}) {
        const auto error = ErrorOf(TarOf(mtree));
        ASSERT_TRUE(error) << mtree;
        EXPECT_EQ(error->operation(), Operation::LinkInArchive);
    }
    // A hard link: tar keeps the data once, under the first name, and the second is a link.
    test::WriteFile(dir_ / "hard/T/a/Item.dat", kItemLine);
    test::MakeFolders(dir_ / "hard/T/b");
    ASSERT_EQ(::link((dir_ / "hard/T/a/Item.dat").c_str(), (dir_ / "hard/T/b/Item.dat").c_str()),
              0);
    test::RunTool(dir_ / "hard", {"bsdtar", "-cf", "../hard.tar", "T"});
    const auto hard = ErrorOf(dir_ / "hard.tar");
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->operation(), Operation::LinkInArchive);
    // A link to a folder is passed over, as on disk.
    TarOf("T/a/Item.dat type=file contents=item\nT/b type=link link=a\n", "f.tar");
    EXPECT_EQ(Export(std::nullopt, dir_ / "f.tar", dir_ / "out.fk").folders, 1u);
}

TEST_F(HostileArchive, EncryptedEntriesAreNamed) {
    if (test::FindTool("zip").empty()) GTEST_SKIP() << "zip missing";
    test::WriteFile(dir_ / "T/a/Item.dat", kItemLine);
    test::RunTool(dir_.path(), {"zip", "-q", "-r", "-P", "secret", "e.zip", "T"});
    const auto error = ErrorOf(dir_ / "e.zip");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::EncryptedEntry);
    EXPECT_EQ(error->entry(), "T/a/Item.dat");
}

TEST_F(HostileArchive, DamagedOrTruncatedDataIsAnErrorNeverAnEnd) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "page " + std::to_string(i * 7919) + "\thttp://u/\r\n";
    test::WriteFile(dir_ / "T/a/Item.dat", big);
    test::WriteFile(dir_ / "T/b/Item.dat", big);
    std::vector<std::vector<std::string>> makers = {
        {"bsdtar", "-czf", "x.tgz", "T"},
        {"bsdtar", "-cJf", "x.txz", "T"},
        {"bsdtar", "-cf", "x.tar", "T"},
        {"bsdtar", "--format", "zip", "-cf", "x.zip", "T"}};
    if (!test::FindTool("7z").empty()) makers.push_back({"7z", "a", "-bso0", "x.7z", "T"});
    for (const auto& maker : makers) {
        test::RunTool(dir_.path(), maker);
        const std::string archive = dir_ / maker[maker.size() - 2];
        const std::string whole = test::ReadFile(archive);
        for (const double keep : {0.3, 0.7}) {
            test::WriteFile(archive,
                            whole.substr(0, static_cast<std::size_t>(whole.size() * keep)));
            try {
                Export(std::nullopt, archive, dir_ / "out.fk");
                ADD_FAILURE() << archive << " cut to " << keep << " exported";
            } catch (const ExportError& error) {
                EXPECT_EQ(error.path(), archive);
            }
        }
        // A flipped byte in the middle of the compressed data.
        std::string damaged = whole;
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
        test::WriteFile(archive, damaged);
        // A plain tar holds no check of its data, and the library does not check a gzip
        // stream's CRC: only the formats whose checks it makes are held to it here.
        if (maker[1] != "-cf" && maker[1] != "-czf") {
            EXPECT_THROW(Export(std::nullopt, archive, dir_ / "out.fk"), ExportError) << archive;
        }
    }
}

TEST_F(HostileArchive, AnArchiveInsideIsNotOpened) {
    const std::string inner = TarOf("T/a/Item.dat type=file contents=item\n", "inner.tar");
    test::WriteFile(dir_ / "entries.mtree", "#mtree\ninner.tar type=file contents=inner.tar\n");
    test::RunTool(dir_.path(), {"bsdtar", "-cf", "outer.tar", "@entries.mtree"});
    for (const std::string& source : {dir_ / "outer.tar", dir_ / "outer.tar/inner.tar/T"}) {
        const auto error = ErrorOf(source);
        ASSERT_TRUE(error) << source;
        EXPECT_EQ(error->operation(), Operation::NestedArchive);
        EXPECT_EQ(error->entry(), "inner.tar");
    }
}

// A ".." in a folder name of the tree file climbs as on disk: to the folder above inside the
// archive, and above the archive's root to nothing (no list, as for a missing one).
TEST_F(HostileArchive, DotDotInATreeLineReadsTheListAsOnDisk) {
    test::WriteFile(dir_ / "x.pkr", "a\r\n../secret\r\n../../../etc/passwd\r\n");
    test::WriteFile(dir_ / "secret.pli", "<NAME>:s\r\n<URL>:http://s/\r\n<COMM>:\r\n");
    TarOf("D/x.pkr type=file contents=x.pkr\nsecret.pli type=file contents=secret.pli\n");
    const std::string fromTar = dir_ / "tar.fk";
    EXPECT_EQ(Export(std::nullopt, dir_ / "h.tar/D/x.pkr", fromTar).pages, 1u);
    test::WriteFile(dir_ / "disk/D/x.pkr", test::ReadFile(dir_ / "x.pkr"));
    test::WriteFile(dir_ / "disk/secret.pli", test::ReadFile(dir_ / "secret.pli"));
    const std::string fromDisk = dir_ / "disk.fk";
    Export(SourceKind::Old, dir_ / "disk/D/x.pkr", fromDisk);
    EXPECT_EQ(test::ReadFile(fromTar), test::ReadFile(fromDisk));
}

TEST_F(HostileArchive, TheArchiveIsNeverTheDocument) {
    const std::string tar = TarOf("T/a/Item.dat type=file contents=item\n");
    const auto before = test::TakeSnapshot(tar);
    try {
        Export(std::nullopt, tar, tar);
        ADD_FAILURE() << "exported onto its own archive";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.operation(), ExportError::Operation::SourceIsDestination);
        EXPECT_EQ(error.path(), tar);
    }
    EXPECT_EQ(test::TakeSnapshot(tar), before);
}

// --- Which tree ---

TEST_F(HostileArchive, SeveralTreesAreListedAsReadySources) {
    TarOf(
        "x.pkr type=file contents=item\nsub/y.pkr type=file contents=item\n"
        "A/T/a/Item.dat type=file contents=item\nB/T/b/Item.dat type=file contents=item\n");
    // The root holds a tree file: it alone decides.
    EXPECT_EQ(Export(std::nullopt, dir_ / "h.tar", dir_ / "out.fk").folders, 1u);

    TarOf(
        "sub/y.pkr type=file contents=item\nA/T/a/Item.dat type=file contents=item\n"
        "B/T/b/Item.dat type=file contents=item\n");
    const auto error = ErrorOf(dir_ / "h.tar");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::SeveralTrees);
    const std::string tar = dir_ / "h.tar";
    EXPECT_EQ(error->candidates(),
              (std::vector<std::string>{tar + "/A/T", tar + "/B/T", tar + "/sub/y.pkr"}));
    // Of one format only, as the window asks.
    const auto newOnly = ErrorOf(tar, SourceKind::New);
    ASSERT_TRUE(newOnly);
    EXPECT_EQ(newOnly->candidates(), (std::vector<std::string>{tar + "/A/T", tar + "/B/T"}));
    EXPECT_EQ(Export(SourceKind::Old, tar, dir_ / "out.fk").folders, 1u);
    // Each candidate is a source that exports.
    for (const std::string& candidate : error->candidates()) {
        EXPECT_EQ(Export(std::nullopt, candidate, dir_ / "out.fk").outcome,
                  ExportOutcome::Completed);
    }
}

TEST_F(HostileArchive, NoTreeAndMissingInsidePath) {
    TarOf("docs/readme.txt type=file contents=item\n");
    auto error = ErrorOf(dir_ / "h.tar");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::NoPikoData);
    error = ErrorOf(dir_ / "h.tar/docs/missing");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::NotFoundInArchive);
    EXPECT_EQ(error->entry(), "docs/missing");
}

TEST(ArchiveRecognition, ByContentNotByName) {
    TempDir dir;
    test::WriteFile(dir / "tree.pkr", "a\r\n b\r\n");
    test::WriteFile(dir / "empty.zip", "");
    test::WriteFile(dir / "T/a/Item.dat", kItemLine);
    EXPECT_FALSE(FindArchive(dir / "tree.pkr"));
    EXPECT_FALSE(FindArchive(dir / "empty.zip"));
    EXPECT_FALSE(FindArchive(dir / "T"));
    EXPECT_FALSE(FindArchive(dir / "T/a/Item.dat/x"));
    // Bytes that pass for the header of a raw LZMA stream, which has no mark of its own: still a
    // tree file, not an archive the library cannot read.
    for (const std::string& odd :
         {std::string("\x01\x00\x00\x08", 4) + std::string(68, '\0'),
          std::string("\x00\x00\x00\x20\x00\x00\x00\x00\x63\x0d\x8c\xef\xbe\x81\x40\x00", 16)}) {
        test::WriteFile(dir / "odd.pkr", odd);
        EXPECT_FALSE(FindArchive(dir / "odd.pkr"));
    }
    if (test::FindTool("bsdtar").empty()) return;
    test::RunTool(dir.path(), {"bsdtar", "--lzma", "-cf", "backup.tar.lzma", "T"});
    EXPECT_TRUE(FindArchive(dir / "backup.tar.lzma")) << "a tar in a raw LZMA stream";
    test::RunTool(dir.path(), {"bsdtar", "-czf", "backup.bin", "T"});
    const auto found = FindArchive(dir / "backup.bin/T/a");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->archive, dir / "backup.bin");
    EXPECT_EQ(found->inside, "T/a");
    EXPECT_EQ(FindArchive(dir / "backup.bin")->inside, "");
}

TEST(ArchiveRecognition, AZipBehindAProgramIsKnownByItsDirectory) {
    if (test::FindTool("zip").empty()) GTEST_SKIP() << "zip missing";
    TempDir dir;
    test::WriteFile(dir / "T/a/Item.dat", kItemLine);
    test::RunTool(dir.path(), {"zip", "-q", "-r", "x.zip", "T"});
    // A self-extracting archive: a program, then the ZIP, whose first entry is not at the start.
    // Both with the offsets as they were and as `zip -A` adjusts them.
    const std::string zip = test::ReadFile(dir / "x.zip");
    test::WriteFile(dir / "sfx.exe", std::string(4096, '\x90') + zip);
    test::WriteFile(dir / "adjusted.exe", std::string(4096, '\x90') + zip);
    test::RunTool(dir.path(), {"zip", "-q", "-A", "adjusted.exe"});
    for (const char* name : {"sfx.exe", "adjusted.exe"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FindArchive(dir / name));
        EXPECT_EQ(Export(std::nullopt, dir / name, dir / "out.fk").pages, 1u);
    }
    // Cut inside its directory, it is still known by its first entry.
    test::WriteFile(dir / "cut.zip", zip.substr(0, zip.size() - 30));
    EXPECT_TRUE(FindArchive(dir / "cut.zip"));
}

// --- A large entry: progress and a stop come while it is read ---

class StopAfter : public ExportObserver {
  public:
    explicit StopAfter(int reports) : left_(reports) {}
    void Progress(std::uint64_t done, std::uint64_t total) override {
        ++reports;
        lastDone = done;
        lastTotal = total;
    }
    bool StopRequested() override { return reports >= left_; }
    int reports = 0;
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;

  private:
    int left_;
};

TEST_F(HostileArchive, AStopIsAnsweredInsideOneLargeEntry) {
    // 64 MB of one page line, a few hundred kilobytes compressed: an archive bomb in small.
    std::string line = "title\thttp://example.jp/\r\n";
    std::string big;
    big.reserve(64 << 20);
    while (big.size() < (64u << 20)) big += line;
    test::WriteFile(dir_ / "T/a/Item.dat", big);
    big.clear();
    big.shrink_to_fit();
    test::RunTool(dir_.path(), {"bsdtar", "-czf", "bomb.tgz", "T"});
    ::unlink((dir_ / "T/a/Item.dat").c_str());

    StopAfter observer(8);
    const ExportSummary summary =
        Export(std::nullopt, dir_ / "bomb.tgz", dir_ / "out.fk", &observer);
    EXPECT_EQ(summary.outcome, ExportOutcome::Cancelled);
    // The entry alone is 256 blocks, each reported: the stop came inside it.
    EXPECT_EQ(observer.reports, 8);
    EXPECT_NE(::access((dir_ / "out.fk").c_str(), F_OK), 0);
    // The spool held most of the entry in its temporary file, which has gone with the export.
    EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>());
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

TEST_F(HostileArchive, AStopIsAnsweredWhileALargeEntryIsPassedOver) {
    // 64 MB that no export keeps, before the tree: passed over by decompressing it.
    std::string filler(64u << 20, 'x');
    test::WriteFile(dir_ / "A/filler.bin", filler);
    filler.clear();
    filler.shrink_to_fit();
    test::WriteFile(dir_ / "T/a/Item.dat", kItemLine);
    test::RunTool(dir_.path(), {"bsdtar", "-czf", "big.tgz", "A", "T"});
    ::unlink((dir_ / "A/filler.bin").c_str());

    StopAfter observer(8);
    const ExportSummary summary =
        Export(std::nullopt, dir_ / "big.tgz/T", dir_ / "out.fk", &observer);
    EXPECT_EQ(summary.outcome, ExportOutcome::Cancelled);
    // Its blocks are reported as they are passed over, and the stop came among them.
    EXPECT_EQ(observer.reports, 8);
    EXPECT_LT(observer.lastDone, observer.lastTotal / 2);
    EXPECT_NE(::access((dir_ / "out.fk").c_str(), F_OK), 0);
    EXPECT_EQ(test::OpenFilesBelow(dir_.path()), std::vector<std::string>());

    // Not stopped, the same archive exports its tree.
    EXPECT_EQ(Export(std::nullopt, dir_ / "big.tgz/T", dir_ / "out.fk").pages, 1u);
}

}  // namespace
}  // namespace piko
