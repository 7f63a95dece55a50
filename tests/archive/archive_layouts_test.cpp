// Archives whose names or ends are not as the archivers on Linux write them: names with "\" or
// with CP932 bytes that hold a "\", UTF-8 names beside Latin ones, archives cut short, files that
// are named as archives and are none. Each gives the document of the same tree on disk, or the
// error it must give, naming the archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "archive_fixtures.h"
#include "archive_names.h"
#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "export_report.h"
#include "test_support.h"

namespace piko {
namespace {

using Operation = ExportError::Operation;
using test::TempDir;

// The names of a ZIP's entries, in its local and central headers, rewritten as `rewrite` says,
// and their UTF-8 flag (bit 11 of the general-purpose flag) set or cleared: a ZIP as an archiver
// on Windows writes it.
void RewriteZipNames(const std::string& path, const std::function<void(std::string&)>& rewrite,
                     std::optional<bool> utf8Flag) {
    std::string zip = test::ReadFile(path);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    struct Header {
        const char* signature;
        std::size_t flag, nameLength, name;
    };
    for (const Header& h : {Header{"PK\x03\x04", 6, 26, 30}, Header{"PK\x01\x02", 8, 28, 46}}) {
        for (std::size_t at = zip.find(h.signature); at != std::string::npos;
             at = zip.find(h.signature, at + 4)) {
            std::string name = zip.substr(at + h.name, u16(at + h.nameLength));
            rewrite(name);
            zip.replace(at + h.name, name.size(), name);
            if (utf8Flag) {
                char& high = zip[at + h.flag + 1];
                high = static_cast<char>(*utf8Flag ? (high | 0x08) : (high & ~0x08));
            }
        }
    }
    test::WriteFile(path, zip);
}

std::uint16_t Crc16(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// An LZH of header level 1 or 2 whose placeholders (each as long as its replacement) become other
// bytes, as an archiver on Windows writes them; a level 2 header's CRC is made again.
void ReplaceInLzh(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::string lzh = test::ReadFile(path);
    for (const auto& [from, to] : replacements) {
        for (std::size_t at = lzh.find(from); at != std::string::npos; at = lzh.find(from, at)) {
            lzh.replace(at, from.size(), to);
        }
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(lzh[at]); };
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(byte(at) | byte(at + 1) << 8);
    };
    for (std::size_t at = 0; at < lzh.size() && lzh[at] != '\0';) {
        const std::size_t packed = u16(at + 7) | u16(at + 9) << 16;
        if (byte(at + 20) != 2) {
            at += byte(at) + 2 + packed;  // level 1: the extended headers count as packed data
            continue;
        }
        const std::size_t size = u16(at);
        // The extended headers: type, data, size of the next; the common one (type 0) holds the
        // CRC of the whole header, taken with the CRC itself as zero.
        std::size_t ext = at + 26;
        for (std::size_t length = u16(at + 24); length != 0; length = u16(ext - 2)) {
            if (lzh[ext] == '\0') {
                lzh[ext + 1] = lzh[ext + 2] = '\0';
                const std::uint16_t crc = Crc16(std::string_view(lzh).substr(at, size));
                lzh[ext + 1] = static_cast<char>(crc & 0xFF);
                lzh[ext + 2] = static_cast<char>(crc >> 8);
            }
            ext += length;
        }
        at += size + packed;
    }
    test::WriteFile(path, lzh);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The name rule on the names as the library gives them: a "\\" of Windows may have become "/",
// also the second byte of a CP932 character.
TEST(EntryNameRule, EachComponentOnItsOwn) {
    struct Case {
        std::string stored;
        bool latin1;
        std::string name;
    };
    const std::string so = cp932::FromUtf8("ソ");   // 83 5C
    const std::string hyo = cp932::FromUtf8("表");  // 95 5C
    const std::string soft = cp932::FromUtf8("ソフト");
    for (const Case& c : {
             // The "\\" of ソ turned into "/", and "\\" as the separator.
             Case{"T/\x83/\x83t\x83g/Item.dat", true, "T/" + soft + "/Item.dat"},
             Case{"T\\" + soft + "\\Item.dat", true, "T/" + soft + "/Item.dat"},
             Case{hyo.substr(0, 1) + "/.pli", true, hyo + ".pli"},
             Case{"a/" + so, true, "a/" + so},
             // UTF-8 beside CP932; a UTF-8 name that ends in a CP932 lead byte (ト: E3 83 88).
             Case{"T/ソフト/" + hyo + "/Item.dat", true, "T/ソフト/" + hyo + "/Item.dat"},
             Case{"ソフト/x", false, "ソフト/x"},
             // Latin letters that are neither UTF-8 nor CP932: the letters.
             Case{"T/caf\xE9/Item.dat", true, "T/café/Item.dat"},
             // What NormalEntryPath judges stays as it is.
             Case{"/abs//x/../y", true, "/abs//x/../y"},
             Case{"", true, ""},
         }) {
        EXPECT_EQ(SeparatedEntryName(c.stored, c.latin1), c.name) << c.stored;
    }
}

class ArchiveLayout : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"zip", "bsdtar"}) {
            if (test::FindTool(tool).empty()) GTEST_SKIP() << tool << " missing";
        }
    }

    std::string Document(std::optional<SourceKind> kind, const std::string& source) {
        const std::string document = dir_ / "out.fk";
        const ExportSummary summary = Export(kind, source, document);
        EXPECT_EQ(summary.outcome, ExportOutcome::Completed) << source;
        return test::ReadFile(document);
    }

    // The error the export of `source` raises; fails the test when it raises none. `kind` as the
    // front ends give it: none for an archive, the old format for a file that is none.
    std::optional<ExportError> ErrorOf(const std::string& source,
                                       std::optional<SourceKind> kind = std::nullopt) {
        return test::ExportErrorOf(source, dir_ / "refused.fk", kind);
    }

    TempDir dir_;
    test::TemporaryFolderFor tmp_{dir_ / "tmp"};
};

// Names of Windows archives, each against the same tree on disk.
TEST_F(ArchiveLayout, WindowsNamesKeepTheirFolders) {
    test::WriteSample(dir_ / "disk", false);
    test::WriteSample(dir_ / "utf8", true);
    const std::string treeFile = dir_ / ("disk/" + cp932::FromUtf8(test::kSampleTreeFile));
    const std::string treeFolder = dir_ / ("disk/" + cp932::FromUtf8(test::kSampleTreeFolder));
    const std::string oldDocument = Document(SourceKind::Old, treeFile);
    const std::string newDocument = Document(SourceKind::New, treeFolder);

    // An old-format folder zipped flat: no "/" in any name, and ソフト.pli holds a 0x5C.
    const std::string flat = dir_ / "flat.zip";
    test::RunTool(
        dir_ / ("disk/PIKO"),
        {"zip", "-qj", flat, cp932::FromUtf8("ブックマーク.pkr"), cp932::FromUtf8("ニュース.pli"),
         cp932::FromUtf8("天気.pli"), cp932::FromUtf8("ソフト.pli")});
    EXPECT_EQ(Document(std::nullopt, flat), oldDocument);

    // The new format with "\" between the names, as PIKO\ソフト\Item.dat.
    const std::string backslashes = dir_ / "backslashes.zip";
    test::RunTool(dir_ / "disk", {"zip", "-qr", backslashes, "PIKO"});
    RewriteZipNames(
        backslashes,
        [](std::string& name) {
            for (std::size_t at = 0; at < name.size(); at += cp932::CharLength(name, at)) {
                if (name[at] == '/') name[at] = '\\';
            }
        },
        false);
    EXPECT_EQ(Document(std::nullopt, backslashes + "/" + test::kSampleTreeFolder), newDocument);
    EXPECT_EQ(Document(std::nullopt, backslashes + "/" + test::kSampleTreeFile), oldDocument);

    // UTF-8 names in a ZIP that does not flag them (Info-ZIP on Linux): the same tree.
    const std::string unflagged = dir_ / "unflagged.zip";
    test::RunTool(dir_ / "utf8", {"zip", "-qr", unflagged, "PIKO"});
    RewriteZipNames(
        unflagged, [](std::string&) {}, false);
    EXPECT_EQ(Document(std::nullopt, unflagged + "/" + test::kSampleTreeFolder), newDocument);
}

// LZH levels 1 and 2: a UTF-8 name that ends in a byte that would lead a CP932 character (ソフト
// ends in 0x88), with a CP932 name holding a "\\" (表) below it in the same path.
TEST_F(ArchiveLayout, LzhNamesOfBothKindsInOnePath) {
    if (test::FindTool("lha").empty()) GTEST_SKIP() << "lha missing";
    const std::string item = "t\thttp://u/\r\n";
    const std::string utf8 = "ソフト";
    const std::string cp932 = cp932::FromUtf8("表");
    test::WriteFile(dir_ / ("disk/T/" + utf8 + "/" + cp932 + "/Item.dat"), item);
    test::WriteFile(dir_ / "disk/T/a/Item.dat", item);
    const std::string onDisk = Document(SourceKind::New, dir_ / "disk/T");
    // Made from placeholders of the same lengths, which the archiver stores as they are.
    const std::string utf8Mark(utf8.size(), 'u');
    const std::string cp932Mark(cp932.size(), 'w');
    test::WriteFile(dir_ / ("src/T/" + utf8Mark + "/" + cp932Mark + "/Item.dat"), item);
    test::WriteFile(dir_ / "src/T/a/Item.dat", item);
    for (const char* level : {"a1q", "a2q"}) {
        SCOPED_TRACE(level);
        const std::string lzh = dir_ / (std::string(level) + ".lzh");
        test::RunTool(dir_ / "src", {"lha", level, lzh, "T"});
        ReplaceInLzh(lzh,
                     {{utf8Mark, utf8}, {"\xFF" + cp932Mark + "\xFF", "\xFF" + cp932 + "\xFF"}});
        EXPECT_EQ(Document(std::nullopt, lzh + "/T"), onDisk);
    }
}

// One folder is one folder, whatever the paths of its entries hold beside its name.
TEST_F(ArchiveLayout, AFolderOfUtf8EntriesIsOneFolder) {
    const std::string item = "t\thttp://u/\r\n";
    for (const char* path : {"src/T/café/Item.dat", "src/T/café/能/Item.dat", "src/T/b/Item.dat"}) {
        test::WriteFile(dir_ / path, item);
    }
    const std::string zip = dir_ / "mixed.zip";
    test::RunTool(dir_ / "src", {"bsdtar", "--format", "zip", "-cf", zip, "T"});
    const std::string onDisk = Document(SourceKind::New, dir_ / "src/T");
    EXPECT_EQ(Document(std::nullopt, zip + "/T"), onDisk);
}

// A name the library cannot give (CP932 bytes under the UTF-8 flag) is an error that says which
// entry it is, never an entry passed over.
TEST_F(ArchiveLayout, ANameTheLibraryCannotGiveIsAnError) {
    test::WriteSample(dir_ / "disk", false);
    const std::string zip = dir_ / "flagged.zip";
    test::RunTool(dir_ / "disk", {"zip", "-qr", zip, "PIKO"});
    RewriteZipNames(
        zip, [](std::string&) {}, true);
    const auto error = ErrorOf(zip);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->operation(), Operation::UnreadableEntryName);
    EXPECT_EQ(error->path(), zip);
    EXPECT_FALSE(error->detail().empty());
}

// Every way an archive can end before its end is an error naming the archive.
TEST_F(ArchiveLayout, ArchivesCutShortAreErrors) {
    test::WriteSample(dir_ / "disk", false);
    test::RunTool(dir_ / "disk", {"bsdtar", "-cf", "../whole.tar", "PIKO"});
    test::RunTool(dir_ / "disk", {"zip", "-qr", "../whole.zip", "PIKO"});
    const std::string tar = test::ReadFile(dir_ / "whole.tar");
    // At an entry boundary: without the end mark's zero blocks and the padding behind them.
    std::size_t end = tar.find_last_not_of('\0') + 1;
    end = (end + 511) / 512 * 512;
    test::WriteFile(dir_ / "cut.tar", tar.substr(0, end));
    // The same, compressed whole: the compression ends well, the tar inside does not.
    test::WriteFile(dir_ / "cut2.tar", tar.substr(0, end));
    test::RunTool(dir_.path(), {"gzip", "-n", "cut2.tar"});
    const std::string zip = test::ReadFile(dir_ / "whole.zip");
    test::WriteFile(dir_ / "cut.zip", zip.substr(0, zip.find("PK\x01\x02")));
    std::vector<std::pair<std::string, Operation>> cases = {
        {"cut.tar", Operation::ArchiveCutShort},
        {"cut2.tar.gz", Operation::ArchiveCutShort},
        {"cut.zip", Operation::ArchiveDamaged},
    };
    if (!test::FindTool("7z").empty()) {
        test::RunTool(dir_ / "disk", {"7z", "a", "-bso0", "-bsp0", "../whole.7z", "PIKO"});
        const std::string sevenZip = test::ReadFile(dir_ / "whole.7z");
        test::WriteFile(dir_ / "cut.7z", sevenZip.substr(0, sevenZip.size() - 40));
        cases.emplace_back("cut.7z", Operation::ArchiveDamaged);
    }
    EXPECT_NE(Document(std::nullopt, dir_ / "whole.tar"), "");
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        const auto error = ErrorOf(dir_ / name);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->operation(), operation) << TechnicalText(*error);
        EXPECT_EQ(error->path(), dir_ / name);
    }
}

// A file named as an archive that holds none is refused, never read as a tree file; a tree file
// of any content is still one.
TEST_F(ArchiveLayout, FilesNamedAsArchivesThatAreNone) {
    test::WriteFile(dir_ / "random.zip", RandomBytes(5000, 1));
    test::WriteFile(dir_ / "empty.zip", "");
    test::WriteFile(dir_ / "header.7z", std::string("7z\xBC\xAF\x27", 5));
    test::WriteFile(dir_ / "notes.tar.gz", "a\r\n b\r\n");
    test::WriteFile(dir_ / "Backup.ZIP", "a\r\n");
    test::WriteFile(dir_ / "old.tar.lz4", "a\r\n");
    for (const char* name :
         {"random.zip", "empty.zip", "header.7z", "notes.tar.gz", "Backup.ZIP", "old.tar.lz4"}) {
        SCOPED_TRACE(name);
        const auto error = ErrorOf(dir_ / name, SourceKind::Old);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->operation(), Operation::NotAnArchive) << TechnicalText(*error);
        EXPECT_EQ(error->path(), dir_ / name);
    }
    test::WriteFile(dir_ / "random.pkr", RandomBytes(5000, 1));
    EXPECT_EQ(Export(SourceKind::Old, dir_ / "random.pkr", dir_ / "out.fk").outcome,
              ExportOutcome::Completed);

    // The last piece of a ZIP split into several files.
    test::WriteFile(dir_ / "big/T/a/Item.dat", "t\thttp://u/\r\n");
    test::WriteFile(dir_ / "big/T/a/photo.bin", RandomBytes(200000, 2));
    test::RunTool(dir_ / "big", {"zip", "-qr", "-s", "64k", "../split.zip", "T"});
    const auto split = ErrorOf(dir_ / "split.zip", SourceKind::Old);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->operation(), Operation::SplitArchivePiece) << TechnicalText(*split);
}

}  // namespace
}  // namespace piko
