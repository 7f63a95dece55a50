// The expected tree documents of every test, written out block by block as the document writer
// lays them out; and the lines of one block, for tests that look at a block alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace piko::test {

// The lines of a folder block, and of an item block (no memo line for an empty memo).
inline std::vector<std::string> FolderLines(std::int64_t level, const std::string& name) {
    return {"[Folder]", "Level=" + std::to_string(level), "Name=" + name, ""};
}
inline std::vector<std::string> ItemLines(const std::string& title, const std::string& url,
                                          const std::string& memo = "") {
    std::vector<std::string> lines{"[Item]", "Title=" + title, "URL=" + url};
    if (!memo.empty()) lines.push_back("Memo=\"" + memo + "\"");
    lines.push_back("");
    return lines;
}

// A whole document: the header, its empty line, then the blocks.
class Golden {
  public:
    Golden& Folder(std::int64_t level, const std::string& name) {
        return Add(FolderLines(level, name));
    }
    Golden& Item(const std::string& title, const std::string& url, const std::string& memo = "") {
        return Add(ItemLines(title, url, memo));
    }
    std::string bytes() const { return CrLf({"# Fennick Document 1", ""}) + CrLf(lines_); }

  private:
    Golden& Add(const std::vector<std::string>& lines) {
        lines_.insert(lines_.end(), lines.begin(), lines.end());
        return *this;
    }
    std::vector<std::string> lines_;
};

inline const std::string kHeaderOnly = "# Fennick Document 1\r\n\r\n";

}  // namespace piko::test
