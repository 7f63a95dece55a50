// The document of an archive is the document of the same tree on disk, for every archiver and
// format a user's data comes in, in both PIKO formats.
#include <gtest/gtest.h>

#include <optional>

#include "archive_fixtures.h"
#include "cp932.h"
#include "export.h"
#include "test_support.h"

namespace piko {
namespace {

using test::TempDir;

struct Archiver {
    const char* name;
    const char* tool;
    bool utf8Names;  // made from the tree with UTF-8 names (else from CP932 bytes)
    std::vector<std::string> command;  // the archive's name is "a" plus what command[2] says
    std::string archive;
};

std::ostream& operator<<(std::ostream& out, const Archiver& archiver) {
    return out << archiver.name;
}

const Archiver kArchivers[] = {
    {"zip_cp932_deflate", "zip", false, {"zip", "-qrX", "a.zip", "PIKO"}, "a.zip"},
    {"zip_cp932_stored", "zip", false, {"zip", "-qrX0", "a.zip", "PIKO"}, "a.zip"},
    {"zip_utf8_flag",
     "bsdtar",
     true,
     {"bsdtar", "--format", "zip", "-cf", "a.zip", "PIKO"},
     "a.zip"},
    {"lzh_level0_lh5", "lha", true, {"lha", "a0yo5", "a.lzh", "PIKO"}, "a.lzh"},
    {"lzh_level1_lh6", "lha", true, {"lha", "a1yo6", "a.lzh", "PIKO"}, "a.lzh"},
    {"lzh_level2_lh7", "lha", true, {"lha", "a2yo7", "a.lzh", "PIKO"}, "a.lzh"},
    {"sevenzip", "7z", true, {"7z", "a", "-bso0", "-bsp0", "a.7z", "PIKO"}, "a.7z"},
    {"tar", "bsdtar", false, {"bsdtar", "-cf", "a.tar", "PIKO"}, "a.tar"},
    {"tar_gzip", "bsdtar", false, {"bsdtar", "-czf", "a.tgz", "PIKO"}, "a.tgz"},
    {"tar_bzip2", "bsdtar", false, {"bsdtar", "-cjf", "a.tbz", "PIKO"}, "a.tbz"},
    {"tar_xz", "bsdtar", false, {"bsdtar", "-cJf", "a.txz", "PIKO"}, "a.txz"},
};

class ArchiveExport : public testing::TestWithParam<Archiver> {
  protected:
    void SetUp() override {
        if (test::FindTool(GetParam().tool).empty()) GTEST_SKIP() << GetParam().tool << " missing";
        test::WriteSample(dir_ / "disk", false);
        test::WriteSample(dir_ / "src", GetParam().utf8Names);
        test::RunTool(dir_ / "src", GetParam().command);
        archive_ = dir_ / ("src/" + GetParam().archive);
    }

    // The document, and the folders it holds.
    std::pair<std::string, std::uint64_t> Exported(std::optional<SourceKind> kind,
                                                   const std::string& source) {
        const std::string document = dir_ / "out.fk";
        const ExportSummary summary = Export(kind, source, document);
        EXPECT_EQ(summary.outcome, ExportOutcome::Completed);
        return {test::ReadFile(document), summary.folders};
    }

    std::string OnDisk(const std::string& utf8Path) {
        return dir_ / ("disk/" + cp932::FromUtf8(utf8Path));
    }

    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
    std::string archive_;
};

TEST_P(ArchiveExport, GivesTheDocumentOfTheTreeOnDisk) {
    const auto [newFormat, newFolders] = Exported(SourceKind::New, OnDisk(test::kSampleTreeFolder));
    const auto [oldFormat, oldFolders] = Exported(SourceKind::Old, OnDisk(test::kSampleTreeFile));
    ASSERT_EQ(newFolders, 5u);  // the references are whole trees
    ASSERT_EQ(oldFolders, 4u);

    // The root's one folder holds a tree file: the old format, without being told.
    EXPECT_EQ(Exported(std::nullopt, archive_).first, oldFormat);
    // The new format takes the folder that holds an Item.dat of its own, two folders deep
    // (PIKO/ツリー情報): PIKO only wraps it.
    EXPECT_EQ(Exported(SourceKind::New, archive_).first, newFormat);
    // Paths inside the archive, typed in UTF-8 whatever the archive's names.
    EXPECT_EQ(Exported(std::nullopt, archive_ + "/" + test::kSampleTreeFolder).first, newFormat);
    EXPECT_EQ(Exported(std::nullopt, archive_ + "/" + test::kSampleTreeFile).first, oldFormat);
    EXPECT_EQ(Exported(SourceKind::Old, archive_ + "/PIKO/").first, oldFormat);
}

INSTANTIATE_TEST_SUITE_P(Archivers, ArchiveExport, testing::ValuesIn(kArchivers),
                         [](const auto& info) { return std::string(info.param.name); });

// The ZIP cases are what they claim: the general-purpose flag's bit 11 (UTF-8) is set in a local
// header only where the names are UTF-8.
TEST(ArchiveFixtures, ZipNamesAreFlaggedOnlyWhenUtf8) {
    for (const Archiver& archiver : kArchivers) {
        if (std::string(archiver.archive) != "a.zip" || test::FindTool(archiver.tool).empty()) {
            continue;
        }
        TempDir dir;
        test::TemporaryFolderFor tmp(dir / "tmp");
        test::WriteSample(dir.path(), archiver.utf8Names);
        test::RunTool(dir.path(), archiver.command);
        const std::string bytes = test::ReadFile(dir / "a.zip");
        bool flagged = false;
        for (std::size_t at = bytes.find("PK\x03\x04");
             at != std::string::npos && at + 8 < bytes.size();
             at = bytes.find("PK\x03\x04", at + 4)) {
            flagged = flagged || (static_cast<unsigned char>(bytes[at + 7]) & 0x08) != 0;
        }
        EXPECT_EQ(flagged, archiver.utf8Names) << archiver.name;
    }
}

}  // namespace
}  // namespace piko
