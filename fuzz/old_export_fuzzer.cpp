// A whole old-format export through the one entry point, in a scratch folder: a fuzzed tree
// information file and fuzzed item list files, one for each of the first tree lines' folders.
// Everything expected comes from the plain model of the format, never from the engine's reader:
// the document is the header and well-formed blocks, one folder block per tree line with the
// model's level and name, each followed by exactly the model's records of the item list file
// that the folder's name finds beside the tree file. The summary counts those blocks; progress
// runs up to the tree file's size. An export stopped on request leaves the previous document byte
// for byte and no file behind.
//
// Input: the tree file's bytes, then for each item list file the separator "\0PLI\0" and its
// bytes; optionally, at the very end, "\0STOP\0" and one byte n: a first export is then asked to
// stop at its n-th question whether to stop (one that is never asked runs to completion).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cp932.h"
#include "export.h"
#include "export_error.h"
#include "export_report.h"
#include "fuzz_support.h"
#include "old_format_model.h"

namespace {

namespace model = piko::fuzz::model;

constexpr std::string_view kSeparator("\0PLI\0", 5);
constexpr std::string_view kStop("\0STOP\0", 6);
constexpr std::string_view kHeader = "# Fennick Document 1\r\n\r\n";
constexpr std::string_view kEarlierDocument = "an earlier document\r\n";

struct Folder {
    std::string level, name;
    std::vector<model::Record> items;
};

// Splits the document into blocks; stops the run at anything that is not a well-formed block.
std::vector<Folder> ParseDocument(const std::string& document) {
    PIKO_CHECK(document.compare(0, kHeader.size(), kHeader) == 0, "the header");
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
            continue;
        }
        PIKO_CHECK(lines[i] == "[Item]", "line " + std::to_string(i) + " begins no block");
        PIKO_CHECK(!folders.empty(), "an item block before the first folder block");
        ++i;
        model::Record item;
        item.title = take("Title=");
        item.address = take("URL=");
        if (i < lines.size() && !lines[i].empty()) {
            item.memo = take("Memo=\"");
            PIKO_CHECK(!item.memo.empty() && item.memo.back() == '"', "a memo without its \"");
            item.memo.pop_back();
            PIKO_CHECK(!item.memo.empty(), "an empty memo line");
        }
        PIKO_CHECK(take("").empty(), "an item block without its empty line");
        folders.back().items.push_back(std::move(item));
    }
    return folders;
}

// The records of one item list file, as the model reads them.
std::vector<model::Record> ModelRecords(std::string_view bytes) {
    model::ItemList list;
    for (const std::string_view line : piko::fuzz::SplitLines(bytes)) list.Feed(line);
    return list.records();
}

// A path holding a NUL byte names no file at all: it is not the path cut at that byte.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// The seven characters that Linux tools converting by the JIS table write for CP932 codes, each
// beside the character Microsoft's table reads from the same code.
constexpr std::pair<std::string_view, std::string_view> kJisForms[] = {
    {"\uFF5E", "\u301C"}, {"\uFF0D", "\u2212"}, {"\u2225", "\u2016"}, {"\u2015", "\u2014"},
    {"\uFFE0", "\u00A2"}, {"\uFFE1", "\u00A3"}, {"\uFFE2", "\u00AC"}};

std::string JisSpelling(std::string utf8) {
    for (const auto& [microsoft, jis] : kJisForms) {
        for (std::size_t at = utf8.find(microsoft); at != std::string::npos;
             at = utf8.find(microsoft, at + jis.size())) {
            utf8.replace(at, microsoft.size(), jis);
        }
    }
    return utf8;
}

// The names a folder's item list may have beside the tree file, in the order they are looked up:
// the UTF-8 name Microsoft's table reads from its bytes, the same with the JIS forms, the bytes
// themselves; none twice.
std::vector<std::string> Spellings(std::string_view name) {
    std::vector<std::string> names;
    if (const auto utf8 = piko::cp932::ToUtf8(name)) {
        names.push_back(*utf8);
        names.push_back(JisSpelling(*utf8));
    }
    names.emplace_back(name);
    std::vector<std::string> unique;
    for (std::string& n : names) {
        if (std::find(unique.begin(), unique.end(), n) == unique.end())
            unique.push_back(std::move(n));
    }
    return unique;
}

// The item list file a folder's name finds: the first of its spellings, with ".pli", that names
// a regular file beside the tree file.
std::optional<std::string> FindItemList(const std::string& prefix, std::string_view name) {
    for (const std::string& n : Spellings(name)) {
        const std::string path = prefix + n + ".pli";
        if (IsRegularFile(path)) return path;
    }
    return std::nullopt;
}

// The name under which the target stores a folder's item list, as an unpacking tool would have
// written it: Microsoft's UTF-8 reading of the bytes, or on `jis` the JIS forms, or the bytes
// when they are no CP932; none for a name that is no file name of the scratch folder.
std::optional<std::string> StoredName(std::string_view name, bool jis) {
    const std::optional<std::string> utf8 = piko::cp932::ToUtf8(name);
    const std::string stored = !utf8 ? std::string(name) : jis ? JisSpelling(*utf8) : *utf8;
    if (stored.find('/') != std::string::npos || stored.find('\0') != std::string::npos ||
        stored.size() >= 200) {
        return std::nullopt;
    }
    return stored;
}

// Records progress, and asks to stop at the n-th question when told to.
class Observer : public piko::ExportObserver {
  public:
    explicit Observer(std::optional<unsigned> stopAt) : stopAt_(stopAt) {}
    void Progress(std::uint64_t done, std::uint64_t total) override {
        PIKO_CHECK(
            reports.empty() || (done >= reports.back().first && total == reports.back().second),
            "progress went back, or its total changed");
        PIKO_CHECK(done <= total, "progress beyond its total");
        reports.emplace_back(done, total);
    }
    bool StopRequested() override { return stopAt_ && questions_++ == *stopAt_; }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

  private:
    std::optional<unsigned> stopAt_;
    unsigned questions_ = 0;
};

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    PIKO_CHECK(d != nullptr, dir);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
    return names;
}

piko::ExportSummary RunExport(const std::string& tree, const std::string& document,
                              Observer& observer) {
    try {
        return piko::Export(piko::SourceKind::Old, tree, document, &observer);
    } catch (const piko::ExportError& error) {
        piko::fuzz::Fail(__FILE__, __LINE__, "the export failed", piko::TechnicalText(error));
    }
}

// A stopped export: the earlier document as it was, no file left behind.
void CheckStopped(const std::string& tree, const std::string& document, unsigned stopAt) {
    const std::string& dir = piko::fuzz::ScratchDir();
    piko::fuzz::WriteBytes(document, kEarlierDocument);
    const std::set<std::string> before = Listing(dir);
    Observer observer(stopAt);
    const piko::ExportSummary summary = RunExport(tree, document, observer);
    if (summary.outcome == piko::ExportOutcome::Completed) return;  // never asked that often
    PIKO_CHECK(piko::fuzz::ReadBytes(document) == kEarlierDocument,
               "a stopped export changed the earlier document");
    PIKO_CHECK(Listing(dir) == before, "a stopped export left a file behind");
}

struct Input {
    std::string_view tree;
    std::vector<std::string_view> lists;  // list i belongs to tree line i
    std::optional<unsigned> stopAt;
};

Input Split(std::string_view input) {
    Input parts;
    if (const std::size_t stop = input.rfind(kStop);
        stop != std::string_view::npos && stop + kStop.size() < input.size()) {
        parts.stopAt = static_cast<unsigned char>(input[stop + kStop.size()]);
        input = input.substr(0, stop);
    }
    std::vector<std::string_view> sections;
    for (std::size_t begin = 0;;) {
        const std::size_t split = input.find(kSeparator, begin);
        sections.push_back(input.substr(begin, split - begin));
        if (split == std::string_view::npos) break;
        begin = split + kSeparator.size();
    }
    parts.tree = sections[0];
    parts.lists.assign(sections.begin() + 1, sections.end());
    return parts;
}

// Writes each list under its folder's stored name (the lists of odd tree lines under the JIS
// spelling where there is one), the first list of a name winning; removes what the last input
// made.
void MakeItemLists(const std::string& prefix, const Input& input,
                   const std::vector<std::string_view>& treeLines) {
    static std::vector<std::string> made;
    for (const std::string& path : made) ::unlink(path.c_str());
    made.clear();
    for (std::size_t i = 0; i < input.lists.size() && i < treeLines.size(); ++i) {
        const auto stored = StoredName(model::ParseTreeLine(treeLines[i]).name, i % 2 == 1);
        if (!stored) continue;
        const std::string path = prefix + *stored + ".pli";
        if (std::find(made.begin(), made.end(), path) != made.end()) continue;
        piko::fuzz::WriteBytes(path, input.lists[i]);
        made.push_back(path);
    }
}

void CheckDocument(const std::string& prefix, const std::string& document,
                   const std::vector<std::string_view>& treeLines,
                   const piko::ExportSummary& summary) {
    const std::vector<Folder> folders = ParseDocument(piko::fuzz::ReadBytes(document));
    PIKO_CHECK(folders.size() == treeLines.size(),
               std::to_string(folders.size()) + " folder blocks for " +
                   std::to_string(treeLines.size()) + " tree lines");
    std::uint64_t pages = 0;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const std::string at = "folder " + std::to_string(f);
        const model::TreeLine line = model::ParseTreeLine(treeLines[f]);
        PIKO_CHECK(folders[f].level == std::to_string(line.level),
                   at + ": level " + folders[f].level + ", model " + std::to_string(line.level));
        PIKO_CHECK(folders[f].name == line.name, at + ": name");
        const std::optional<std::string> list = FindItemList(prefix, line.name);
        const std::vector<model::Record> expected =
            list ? ModelRecords(piko::fuzz::ReadBytes(*list)) : std::vector<model::Record>();
        PIKO_CHECK(folders[f].items.size() == expected.size(),
                   at + ": " + std::to_string(folders[f].items.size()) + " items, model " +
                       std::to_string(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            PIKO_CHECK(folders[f].items[k] == expected[k], at + ", item " + std::to_string(k));
        }
        pages += expected.size();
    }
    PIKO_CHECK(summary.folders == folders.size() && summary.pages == pages,
               "the summary counts " + std::to_string(summary.folders) + " folders and " +
                   std::to_string(summary.pages) + " pages");
    PIKO_CHECK(summary.inexactFolders.empty(), "an old-format name noted as inexact");
    PIKO_CHECK(summary.unreadable.empty(), "a readable item list noted as unreadable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = Split(piko::fuzz::Bytes(data, size));
    const std::string prefix = piko::fuzz::ScratchDir() + "/";
    const std::string tree = prefix + "tree.pkr";
    const std::string document = prefix + "out.fk";
    piko::fuzz::WriteBytes(tree, input.tree);
    const std::vector<std::string_view> treeLines = piko::fuzz::SplitLines(input.tree);
    MakeItemLists(prefix, input, treeLines);

    if (input.stopAt) CheckStopped(tree, document, *input.stopAt);

    std::set<std::string> expectedFiles = Listing(piko::fuzz::ScratchDir());
    expectedFiles.insert("out.fk");
    Observer observer(std::nullopt);
    const piko::ExportSummary summary = RunExport(tree, document, observer);
    PIKO_CHECK(summary.outcome == piko::ExportOutcome::Completed, "not completed");
    PIKO_CHECK(Listing(piko::fuzz::ScratchDir()) == expectedFiles, "the export left a file behind");
    const std::uint64_t treeUnits = input.tree.size() * piko::kProgressPerStep;
    PIKO_CHECK(!observer.reports.empty() && observer.reports.back().first == treeUnits &&
                   observer.reports.back().second == treeUnits,
               "progress does not end at the tree file's size");
    CheckDocument(prefix, document, treeLines, summary);
    return 0;
}
