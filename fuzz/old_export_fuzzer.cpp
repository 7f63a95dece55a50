// A whole old-format export in a scratch folder: a fuzzed tree information file and fuzzed item
// list files, one for each of the first tree lines' folders. The document must be well formed
// block by block, hold one folder block per tree line with that line's level and name, follow
// each folder whose item list is the fuzzed file with exactly that file's records, and take every
// title, address and memo from the input.
//
// Input: the tree file's bytes, then for each item list file the separator "\0PLI\0" and its
// bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "file_system.h"
#include "fuzz_support.h"
#include "old_piko.h"

namespace {

constexpr std::string_view kSeparator("\0PLI\0", 5);
constexpr std::string_view kHeader = "# Fennick Document 1\r\n\r\n";

struct Item {
    std::string title, url, memo;
};
struct Folder {
    std::string level, name;
    std::vector<Item> items;
};

// Splits the document into blocks; stops the run at anything that is not a well-formed block.
std::vector<Folder> ParseDocument(const std::string& document) {
    PIKO_CHECK(document.compare(0, kHeader.size(), kHeader) == 0, "the header");
    PIKO_CHECK(document.size() >= 4 && document.compare(document.size() - 4, 4, "\r\n\r\n") == 0,
               "the document does not end with CR LF CR LF");
    std::vector<std::string_view> lines;
    std::string_view rest = std::string_view(document).substr(kHeader.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        PIKO_CHECK(end != std::string_view::npos, "a line without CR LF");
        lines.push_back(rest.substr(0, end));
        PIKO_CHECK(lines.back().find('\r') == std::string_view::npos, "a lone CR in a line");
        rest.remove_prefix(end + 2);
    }
    std::vector<Folder> folders;
    std::size_t i = 0;
    const auto take = [&](std::string_view prefix) {
        PIKO_CHECK(i < lines.size() && lines[i].substr(0, prefix.size()) == prefix,
                   "line " + std::to_string(i) + " does not begin with " + std::string(prefix));
        return std::string(lines[i++].substr(prefix.size()));
    };
    while (i < lines.size()) {
        if (lines[i] == "[Folder]") {
            ++i;
            Folder folder;
            folder.level = take("Level=");
            folder.name = take("Name=");
            PIKO_CHECK(take("").empty(), "a folder block without its empty line");
            folders.push_back(std::move(folder));
        } else {
            PIKO_CHECK(lines[i] == "[Item]", "line " + std::to_string(i) + " begins no block");
            PIKO_CHECK(!folders.empty(), "an item block before the first folder block");
            ++i;
            Item item;
            item.title = take("Title=");
            item.url = take("URL=");
            if (i < lines.size() && !lines[i].empty()) {
                item.memo = take("Memo=\"");
                PIKO_CHECK(!item.memo.empty() && item.memo.back() == '"', "a memo without its \"");
                item.memo.pop_back();
                PIKO_CHECK(!item.memo.empty(), "an empty memo line");
            }
            PIKO_CHECK(take("").empty(), "an item block without its empty line");
            folders.back().items.push_back(std::move(item));
        }
    }
    return folders;
}

// One item list file the target made, with the records its bytes give.
struct ItemList {
    std::string path;
    std::string_view bytes;
    piko::fs::Identity identity;
    std::vector<piko::ItemRecord> records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace piko;
    auto& boxes = fuzz::Boxes();
    const std::string_view input = fuzz::Bytes(data, size);
    std::vector<std::string_view> sections;
    for (std::size_t begin = 0;;) {
        const std::size_t split = input.find(kSeparator, begin);
        sections.push_back(input.substr(begin, split - begin));
        if (split == std::string_view::npos) break;
        begin = split + kSeparator.size();
    }
    const std::string_view tree = sections[0];

    const std::string& dir = fuzz::ScratchDir();
    const std::string prefix = dir + "/";
    const std::string treeFile = prefix + "tree.pkr";
    const std::string documentPath = prefix + "out.fk";
    fuzz::WriteBytes(treeFile, tree);

    // Section i after the tree is the item list file of tree line i, under its folder's UTF-8
    // name when it has one; names that cannot be file names get none.
    const std::vector<std::string_view> treeLines = fuzz::SplitLines(tree);
    static std::vector<std::string> made;
    for (const std::string& path : made) ::unlink(path.c_str());
    made.clear();
    std::vector<ItemList> lists;
    for (std::size_t i = 1; i < sections.size() && i - 1 < treeLines.size(); ++i) {
        const std::string_view name = ParseTreeLine(treeLines[i - 1]).name;
        const std::optional<std::string> utf8 = cp932::ToUtf8(name);
        const std::string stored = utf8 ? *utf8 : std::string(name);
        if (stored.find('/') != std::string::npos || stored.find('\0') != std::string::npos ||
            stored.size() >= 200) {
            continue;
        }
        const std::string path = prefix + stored + ".pli";
        if (std::find(made.begin(), made.end(), path) != made.end()) continue;
        fuzz::WriteBytes(path, sections[i]);
        made.push_back(path);
        ItemList list{path, sections[i], fs::Look(path)->identity, {}};
        ItemListParser parser;
        for (const std::string_view line : fuzz::SplitLines(sections[i])) parser.Feed(line);
        list.records.assign(parser.records().begin(), parser.records().end());
        lists.push_back(std::move(list));
    }

    boxes.boxes.clear();
    try {
        ExportOldData(treeFile, documentPath);
    } catch (const ExportError& error) {
        fuzz::Fail(__FILE__, __LINE__, "the export failed", error.what());
    }
    PIKO_CHECK(boxes.boxes.size() == 1 && boxes.boxes[0].title == "完了" &&
                   boxes.boxes[0].text == "エクスポートしました｡",
               "not exactly one completion box");

    const std::vector<Folder> folders = ParseDocument(fuzz::ReadBytes(documentPath));
    PIKO_CHECK(folders.size() == treeLines.size(),
               std::to_string(folders.size()) + " folder blocks for " +
                   std::to_string(treeLines.size()) + " tree lines");
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const std::string at = "folder " + std::to_string(f);
        const TreeLine line = ParseTreeLine(treeLines[f]);
        PIKO_CHECK(folders[f].level == std::to_string(line.level), at + ": level");
        PIKO_CHECK(folders[f].name == line.name, at + ": name");
        // Found by identity: a name such as "./A" reaches the same file by another path.
        const ItemList* list = nullptr;
        if (const auto found = fs::Look(ItemListPath(prefix, line.name))) {
            for (const ItemList& l : lists) {
                if (l.identity == found->identity) list = &l;
            }
        }
        const std::size_t expected =
            list != nullptr && !list->bytes.empty() ? list->records.size() : 0;
        PIKO_CHECK(folders[f].items.size() == expected,
                   at + ": " + std::to_string(folders[f].items.size()) + " items, expected " +
                       std::to_string(expected));
        for (std::size_t k = 0; k < folders[f].items.size(); ++k) {
            const Item& item = folders[f].items[k];
            const ItemLines lines = LinesOf(list->records[k]);
            const std::string where = at + ", item " + std::to_string(k);
            PIKO_CHECK("Title=" + item.title == lines.title, where + ": title");
            PIKO_CHECK("URL=" + item.url == lines.url, where + ": URL");
            PIKO_CHECK(
                item.memo.empty() ? lines.memo.empty() : "Memo=\"" + item.memo + "\"" == lines.memo,
                where + ": memo");
            for (const std::string* value : {&item.title, &item.url, &item.memo}) {
                PIKO_CHECK(list->bytes.find(*value) != std::string_view::npos,
                           where + ": a value that is not in its item list file");
            }
        }
    }
    return 0;
}
