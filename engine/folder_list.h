// The folder list of a new-format export: every item folder once, in the tree order the document
// needs. Each folder comes directly before the folders below it, whatever characters the names
// hold; letters compare without regard to case (Unicode simple case folding), and names equal but
// for case by their exact characters, so the order never depends on how a directory lists them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace piko {

struct FolderEntry {
    std::string FolderPath;
    std::int64_t Depth;
};

// Negative, zero or positive as path a sorts before, with or after path b. The paths compare
// folder name by folder name; in a name each character weighs its code point, folded for the
// first comparison and exact for the tie-break, which is settled before the next name is looked
// at. A name ends before every character a name can hold, and a path that ends before the other
// comes first. Bytes that are not UTF-8 weigh more than every code point.
int CompareFolderPaths(std::string_view a, std::string_view b);

class FolderList {
  public:
    void Add(FolderEntry entry);
    // The entries in list order.
    const std::vector<FolderEntry>& Sorted();
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<FolderEntry> entries_;
    bool sorted_ = true;
};

}  // namespace piko
