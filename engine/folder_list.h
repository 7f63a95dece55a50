// The folder list of a new-format export: every item folder once, in the tree order the document
// needs. Each folder comes directly before the folders below it, whatever characters the names
// hold; letters compare without regard to case (Unicode simple case folding), and names equal but
// for case by their exact characters, so the order never depends on how a directory lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace piko {

struct FolderEntry {
    std::string FolderPath;
    std::int64_t Depth;
};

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
