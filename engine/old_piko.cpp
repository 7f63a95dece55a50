#include "old_piko.h"

#include <cstring>

#include "cp932.h"
#include "export_error.h"
#include "file_probes.h"
#include "file_system.h"
#include "line_reader.h"
#include "tree_document.h"

namespace piko {

namespace {

constexpr std::size_t kTagLength = 5;

// Only called on lines of at least kTagLength bytes; the fixed length lets the comparison be
// made inline.
bool HasTag(std::string_view line, std::string_view tag) {
    return std::memcmp(line.data(), tag.data(), kTagLength) == 0;
}

// The two names an item list file can have: the prefix, the folder name and ".pli", with the name
// in UTF-8 (`converted`, empty when that is the name itself or the name is not CP932) and with
// its CP932 bytes as they stand.
struct ItemListNames {
    std::string asStored;
    std::string converted;
};

ItemListNames NamesOfItemList(const std::string& prefix, std::string_view name) {
    ItemListNames names{prefix + std::string(name) + ".pli", std::string()};
    const auto utf8 = cp932::ToUtf8(name);
    if (utf8 && *utf8 != name) names.converted = prefix + *utf8 + ".pli";
    return names;
}

// The item list file of a folder (the UTF-8 name first, the CP932 bytes when only they exist), and
// whether FileExists gives true for it; the probe that made the choice is not repeated.
struct ItemListFile {
    std::string path;
    bool exists;
};

ItemListFile FindItemList(const std::string& prefix, std::string_view name) {
    ItemListNames names = NamesOfItemList(prefix, name);
    if (names.converted.empty()) {
        const bool exists = FileExists(names.asStored);
        return ItemListFile{std::move(names.asStored), exists};
    }
    if (FileExists(names.converted)) return ItemListFile{std::move(names.converted), true};
    if (FileExists(names.asStored)) return ItemListFile{std::move(names.asStored), true};
    return ItemListFile{std::move(names.converted), false};
}

// Refuses, before anything is written, a document that is the tree file or one of its item list
// files: emptying it would destroy the data the export is about to read.
void RefuseOwnSource(const std::string& treeFile, const std::string& documentPath) {
    const auto document = fs::Look(documentPath);
    if (!document || document->kind != fs::Kind::File) return;
    const auto isDocument = [&](const std::string& path) {
        const auto entry = fs::Look(path);
        return entry && entry->identity == document->identity;
    };
    if (isDocument(treeFile)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, documentPath, 0);
    }
    const std::string prefix = FolderPrefix(treeFile);
    LineReader reader(treeFile);
    while (!reader.AtEnd()) {
        const std::string_view name = ParseTreeLine(reader.ReadLine()).name;
        // The item list file is one of its two names: when neither is the document, whichever
        // ItemListPath would choose is not, and the choice (which opens files) is not needed.
        const ItemListNames names = NamesOfItemList(prefix, name);
        if (!isDocument(names.asStored) &&
            (names.converted.empty() || !isDocument(names.converted))) {
            continue;
        }
        if (isDocument(ItemListPath(prefix, name))) {
            throw ExportError(ExportError::Operation::SourceIsDestination, documentPath, 0);
        }
    }
}

}  // namespace

TreeLine ParseTreeLine(std::string_view line) {
    const std::string_view last = cp932::LastChar(line);
    if (last == "*" || last == "\\") line.remove_suffix(1);

    // Position 1 is never examined (it may be a double-byte character): the first non-space
    // character from position 2 on gives the level, its position minus 1. Everything between is
    // spaces, one byte a character.
    std::int64_t level = 0;
    const std::size_t second = line.empty() ? 0 : cp932::CharLength(line, 0);
    const std::size_t stop = line.find_first_not_of(' ', second);
    if (stop != std::string_view::npos) level = static_cast<std::int64_t>(stop - second + 1);
    const std::size_t firstNonSpace = line.find_first_not_of(' ');
    const std::string_view name =
        firstNonSpace == std::string_view::npos ? std::string_view() : line.substr(firstNonSpace);
    return TreeLine{level, name};
}

std::string FolderPrefix(const std::string& treeFile) {
    const std::size_t slash = treeFile.rfind('/');
    return slash == std::string::npos ? std::string() : treeFile.substr(0, slash + 1);
}

std::string ItemListPath(const std::string& prefix, std::string_view name) {
    return FindItemList(prefix, name).path;
}

void WriteOldFolder(std::string& line, const std::string& documentPath) {
    const TreeLine tree = ParseTreeLine(line);
    AppendFolderBlock(documentPath, tree.level, tree.name);
    line = std::string(tree.name);
}

ItemRecord& ItemListParser::Current() {
    if (used_ <= current_) {
        if (records_.size() <= current_) records_.resize(current_ + 1);
        used_ = current_ + 1;
    }
    return records_[current_];
}

void ItemListParser::Reset() {
    for (std::size_t i = 0; i < used_; ++i) {
        records_[i].TitleLine.clear();
        records_[i].UrlLine.clear();
        records_[i].MemoLine.clear();
    }
    used_ = 0;
    current_ = 0;
}

std::string_view OptionAddress(std::string_view line) {
    constexpr std::size_t kAddressPosition = 15;
    const std::string_view tail = cp932::FromChar(line, kAddressPosition);
    const std::size_t comma = cp932::FindAscii(line, ",", kAddressPosition);
    if (comma == 0) return tail;
    // The first comma at or after position 15 stands at c; the c - 16 characters from position
    // 15 are taken, leaving out the one right before the comma. A comma at 15 or 16 takes none.
    const std::size_t count = comma >= kAddressPosition + 1 ? comma - (kAddressPosition + 1) : 0;
    return tail.substr(0, cp932::OffsetOfChar(tail, count + 1));
}

void ItemListParser::Feed(std::string_view line) {
    if (line.size() < kTagLength) return;
    // Each line is composed in place, without a temporary copy of the value.
    if (HasTag(line, "<NAME")) {
        Current().TitleLine.assign("Title=").append(cp932::FromChar(line, 7));
    } else if (HasTag(line, "<URL>")) {
        Current().UrlLine.assign("URL=").append(cp932::FromChar(line, 6));
    } else if (HasTag(line, "<OPTI")) {
        if (cp932::FindAscii(line, "Brows=") != 0) {
            Current().UrlLine.assign("URL=").append(OptionAddress(line));
        }
    } else if (HasTag(line, "<COMM")) {
        Current().MemoLine.assign("Memo=\"").append(cp932::FromChar(line, 10)).append("\"");
        ++current_;
    }
}

ItemLines LinesOf(const ItemRecord& record) {
    const std::string_view memo =
        record.MemoLine == "Memo=\"\"" ? std::string_view() : std::string_view(record.MemoLine);
    return ItemLines{record.TitleLine.empty() ? "Title=" : std::string_view(record.TitleLine),
                     record.UrlLine.empty() ? "URL=" : std::string_view(record.UrlLine), memo};
}

void ExportItemList(const std::string& itemFile, const std::string& documentPath) {
    // Opened before its length is asked: a file that has vanished (or is no longer a file) since
    // FileExists found it has no length either, and would pass for empty without a word.
    LineReader reader(itemFile);
    if (FileLength(itemFile) == 0) return;

    // One parser for every list of the export: its records' storage serves the next list, which
    // saves three allocations a page. It holds no more than the largest list needed.
    thread_local ItemListParser parser;
    parser.Reset();
    while (!reader.AtEnd()) parser.Feed(reader.ReadLine());
    reader.Close();

    ItemBlockWriter writer(documentPath);
    for (const ItemRecord& record : parser.records()) {
        const ItemLines lines = LinesOf(record);
        writer.WriteItem(lines.title, lines.url, lines.memo);
    }
    writer.Close();
}

void ExportOldData(const std::string& treeFile, const std::string& documentPath) {
    RefuseOwnSource(treeFile, documentPath);
    const std::string prefix = FolderPrefix(treeFile);
    StartDocument(documentPath);

    LineReader reader(treeFile);
    std::string line;
    while (!reader.AtEnd()) {
        line = reader.ReadLine();
        WriteOldFolder(line, documentPath);
        const ItemListFile itemFile = FindItemList(prefix, line);
        if (itemFile.exists) ExportItemList(itemFile.path, documentPath);
    }
    reader.Close();

}

}  // namespace piko
