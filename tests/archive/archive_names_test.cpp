// The names of an archive's entries as the export takes them, from archives built here byte by
// byte: the same document on every system, whatever the library does with names there (on
// Linux it converts them by the locale; on Windows it keeps them in UTF-16).
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "golden.h"
#include "memory_export.h"
#include "test_support.h"

namespace piko {
namespace {

using test::Golden;

std::string Item(const std::string& title) { return title + "\thttp://" + title + "/\r\n"; }

struct Member {
    std::string name;  // as the archive stores it
    std::string data;
};

std::string Le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A ZIP of stored entries; `utf8` sets the flag that says its names are UTF-8.
std::string Zip(const std::vector<Member>& members, bool utf8) {
    const std::string flags = Le(utf8 ? 0x0800 : 0, 2);
    std::string local;
    std::string central;
    for (const Member& m : members) {
        const std::string common = flags + Le(0, 2) + Le(0, 4) + Le(Crc(m.data), 4) +
                                   Le(static_cast<std::uint32_t>(m.data.size()), 4) +
                                   Le(static_cast<std::uint32_t>(m.data.size()), 4) +
                                   Le(static_cast<std::uint32_t>(m.name.size()), 2) + Le(0, 2);
        central += "PK\x01\x02" + Le(20, 2) + Le(20, 2) + common + Le(0, 2) + Le(0, 2) + Le(0, 2) +
                   Le(0, 4) + Le(static_cast<std::uint32_t>(local.size()), 4) + m.name;
        local += "PK\x03\x04" + Le(20, 2) + common + m.name + m.data;
    }
    const auto count = static_cast<std::uint32_t>(members.size());
    return local + central + "PK\x05\x06" + Le(0, 2) + Le(0, 2) + Le(count, 2) + Le(count, 2) +
           Le(static_cast<std::uint32_t>(central.size()), 4) +
           Le(static_cast<std::uint32_t>(local.size()), 4) + Le(0, 2);
}

std::string Octal(std::uint64_t value, std::size_t width) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
        value /= 8;
    } while (value > 0);
    return std::string(width - 1 - digits.size(), '0') + digits + '\0';
}

std::string TarHeader(const std::string& name, std::uint64_t size, char type) {
    std::string h(512, '\0');
    h.replace(0, std::min<std::size_t>(name.size(), 99), name.substr(0, 99));
    h.replace(100, 8, Octal(0644, 8));
    h.replace(108, 8, Octal(0, 8));
    h.replace(116, 8, Octal(0, 8));
    h.replace(124, 12, Octal(size, 12));
    h.replace(136, 12, Octal(0, 12));
    h[156] = type;
    h.replace(257, 8,
              std::string("ustar\0"
                          "00",
                          8));
    h.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (const char c : h) sum += static_cast<unsigned char>(c);
    h.replace(148, 8, Octal(sum, 7) + ' ');
    return h;
}

std::string Padded(const std::string& data) {
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

// A tar: each name as its ustar header holds it, or (`pax`) in a pax header's "path" record,
// which holds UTF-8.
std::string Tar(const std::vector<Member>& members, bool pax) {
    std::string tar;
    for (const Member& m : members) {
        if (pax) {
            std::string record = " path=" + m.name + "\n";
            std::string length = std::to_string(record.size() + 2);
            length = std::to_string(record.size() + length.size());
            record = length + record;
            tar += TarHeader("PaxHeader", record.size(), 'x') + Padded(record);
        }
        tar += TarHeader(pax ? "placeholder" : m.name, m.data.size(), '0') + Padded(m.data);
    }
    return tar + std::string(1024, '\0');
}

// A 7z of stored entries under ASCII names, made by the library (7z holds names in UTF-16).
std::string SevenZip(const std::vector<Member>& members) {
    std::string bytes(1 << 16, '\0');
    std::size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "store");
    archive_write_open_memory(a, bytes.data(), bytes.size(), &used);
    for (const Member& m : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, m.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(m.data.size()));
        archive_write_header(a, entry);
        archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    bytes.resize(used);
    return bytes;
}

std::string Utf16Le(std::u16string_view units) {
    std::string bytes;
    for (const char16_t unit : units) bytes += Le(unit, 2);
    return bytes;
}

// The 7z with the UTF-16 units `from` of its (uncompressed) header, their first occurrence, made
// `to` (as many units), and the header's checksums made again: names that only UTF-16 gives, such
// as one with a lone surrogate.
std::string WithUnits(std::string sevenZip, std::u16string_view from, std::u16string_view to) {
    const auto read = [&](std::size_t at) {
        std::size_t value = 0;
        for (int i = 7; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(sevenZip[at + i]);
        }
        return value;
    };
    // The signature header: the next header's offset (after these 32 bytes), size and CRC.
    const std::size_t header = 32 + read(12);
    const std::size_t size = read(20);
    const std::size_t at = sevenZip.find(Utf16Le(from), header);
    sevenZip.replace(at, 2 * to.size(), Utf16Le(to));
    sevenZip.replace(28, 4, Le(Crc(sevenZip.substr(header, size)), 4));
    sevenZip.replace(8, 4, Le(Crc(sevenZip.substr(12, 20)), 4));
    return sevenZip;
}

std::string SevenZipOfUtf16Names() {
    std::string archive = SevenZip({{"t/AA/Item.dat", Item("a")},
                                    {"t/BBBB/Item.dat", Item("b")},
                                    {"t/CC/Item.dat", Item("c")}});
    archive = WithUnits(archive, u"AA", u"ソ表");
    archive = WithUnits(archive, u"BBBB", u"café");
    return WithUnits(archive, u"CC", u"\U0001F600");
}

struct NamesCase {
    const char* name;
    std::string archive;
    std::string document;
    std::vector<std::string> inexact;  // folders written with "?", by their path in the archive
};

std::vector<NamesCase> Cases() {
    const std::string so = cp932::FromUtf8("ソ表");  // both characters end in 0x5C
    return {
        {"ZipCp932Bytes",
         Zip({{"t/" + so + "/Item.dat", Item("a")}, {"t/x/Item.dat", Item("b")}}, false),
         Golden()
             .Folder(1, "x")
             .Item("b", "http://b/")
             .Folder(1, so)
             .Item("a", "http://a/")
             .bytes(),
         {}},
        {"ZipUtf8Flag",
         Zip({{"t/ソ表/Item.dat", Item("a")},
              {"t/café/Item.dat", Item("b")},
              {"t/\xF0\x9F\x98\x80/Item.dat", Item("c")}},
             true),
         Golden()
             .Folder(1, "caf?")
             .Item("b", "http://b/")
             .Folder(1, so)
             .Item("a", "http://a/")
             .Folder(1, "?")
             .Item("c", "http://c/")
             .bytes(),
         {"t/\xF0\x9F\x98\x80", "t/café"}},
        {"ZipLatin1Bytes",
         Zip({{"t/caf\xE9/Item.dat", Item("a")}}, false),
         Golden().Folder(1, "caf?").Item("a", "http://a/").bytes(),
         {"t/café"}},
        {"UstarCp932Bytes",
         Tar({{"t/" + so + "/Item.dat", Item("a")}}, false),
         Golden().Folder(1, so).Item("a", "http://a/").bytes(),
         {}},
        {"ZipUtf8Decomposed",
         Zip({{"t/\xE3\x81\x8B\xE3\x82\x99/Item.dat", Item("a")}}, true),
         Golden().Folder(1, cp932::FromUtf8("が")).Item("a", "http://a/").bytes(),
         {}},
        {"SevenZipUtf16",
         SevenZipOfUtf16Names(),
         Golden()
             .Folder(1, "caf?")
             .Item("b", "http://b/")
             .Folder(1, so)
             .Item("a", "http://a/")
             .Folder(1, "?")
             .Item("c", "http://c/")
             .bytes(),
         {"t/\xF0\x9F\x98\x80", "t/café"}},
        {"PaxUtf8",
         Tar({{"t/ソ表/Item.dat", Item("a")}, {"t/café/Item.dat", Item("b")}}, true),
         Golden()
             .Folder(1, "caf?")
             .Item("b", "http://b/")
             .Folder(1, so)
             .Item("a", "http://a/")
             .bytes(),
         {"t/café"}},
    };
}

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }

class ArchiveNames : public testing::TestWithParam<NamesCase> {};

TEST_P(ArchiveNames, GiveTheSameDocumentOnEverySystem) {
    const NamesCase& c = GetParam();
    test::TempDir dir;
    const std::string archive = dir / "names.archive";
    test::WriteFile(archive, c.archive);
    test::MemoryExport out;
    test::ExportArchiveToMemory(archive, out);
    EXPECT_EQ(out.document, c.document);
    std::vector<std::string> inexact;
    for (const std::string& path : out.run.inexactFolders()) {
        inexact.push_back(path.substr(path.find("names.archive/") + 14));
    }
    std::sort(inexact.begin(), inexact.end());
    std::vector<std::string> expected = c.inexact;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inexact, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveNames, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that cannot be read as what the archive says it is stops the export at that entry,
// never passed over: CP932 bytes in a ZIP that says its names are UTF-8, a 7z's name with a lone
// surrogate.
TEST(ArchiveNames, NamesThatAreNotWhatTheArchiveSaysStopTheExport) {
    const std::string archives[] = {
        Zip({{"t/" + cp932::FromUtf8("ソ表") + "/Item.dat", Item("a")}}, true),
        WithUnits(SevenZip({{"t/QQ/Item.dat", Item("a")}}), u"Q", u"\xD800"),
        WithUnits(SevenZip({{"t/QQ/Item.dat", Item("a")}}), u"QQ", u"Q\xDC00"),
    };
    for (const std::string& bytes : archives) {
        test::TempDir dir;
        const std::string archive = dir / "names.archive";
        test::WriteFile(archive, bytes);
        test::MemoryExport out;
        try {
            test::ExportArchiveToMemory(archive, out);
            ADD_FAILURE() << "the export went on: " << out.document;
        } catch (const ExportError& error) {
            EXPECT_EQ(error.operation(), ExportError::Operation::UnreadableEntryName);
            EXPECT_EQ(error.detail(), "1");
        }
    }
}

}  // namespace
}  // namespace piko
