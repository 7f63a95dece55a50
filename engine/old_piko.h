// Export of PIKO's old format (0.94 and earlier): a tree information file (*.pkr), one folder a
// line indented by spaces, and beside it one item list file (*.pli) per folder of tagged lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace piko {

// The whole export, ending with the completion box. Raises ExportError when the document cannot
// be written, a source file cannot be read, or the document is one of the files it would read.
void ExportOldData(const std::string& treeFile, const std::string& documentPath);

// Appends the folder block of one tree line and replaces the line with the folder's name.
void WriteOldFolder(std::string& line, const std::string& documentPath);

// Appends the item blocks of one item list file (nothing for an empty file).
void ExportItemList(const std::string& itemFile, const std::string& documentPath);

// --- The rules behind them, on bytes of CP932 text. ---

struct TreeLine {
    std::int64_t level;
    std::string_view name;
};

// The level and the name of a tree line: one trailing "*" or "\" removed, the level from the
// first non-space character after position 1, the leading spaces taken off the name.
TreeLine ParseTreeLine(std::string_view line);

// The tree file's path up to and including its last "/"; empty when it has none.
std::string FolderPrefix(const std::string& treeFile);

// The item list file of a folder: the prefix, the name and ".pli", with the name in UTF-8 or,
// when no such file exists, with its CP932 bytes as they stand.
std::string ItemListPath(const std::string& prefix, std::string_view name);

struct ItemRecord {
    std::string TitleLine;
    std::string UrlLine;
    std::string MemoLine;
};

// Collects the records of one item list file, a line at a time.
class ItemListParser {
  public:
    void Feed(std::string_view line);
    std::span<const ItemRecord> records() const { return {records_.data(), used_}; }
    // Starts the next file, keeping the storage of the records (and of their lines) for it.
    void Reset();

  private:
    ItemRecord& Current();

    std::vector<ItemRecord> records_;  // records from used_ on are empty, ready for reuse
    std::size_t used_ = 0;
    std::size_t current_ = 0;
};

// The address that an "<OPTI" line with "Brows=" gives, after "URL=".
std::string_view OptionAddress(std::string_view line);

// The three lines an item block receives for a record: missing title and URL lines become
// "Title=" and "URL=", a memo that is missing or empty gives no memo line.
struct ItemLines {
    std::string_view title;
    std::string_view url;
    std::string_view memo;
};
ItemLines LinesOf(const ItemRecord& record);

}  // namespace piko
