/*
 * Gathers folders in any order and sorts them when asked, again only after another Add.
 */
#include "folder_list.h"

#include <algorithm>

#include "folder_order.h"

namespace piko {

void FolderList::Add(FolderEntry entry) {
    entries_.push_back(std::move(entry));
    sorted_ = false;
}

const std::vector<FolderEntry>& FolderList::Sorted() {
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end(), [](const FolderEntry& x, const FolderEntry& y) {
            return CompareFolderPaths(x.FolderPath, y.FolderPath) < 0;
        });
        sorted_ = true;
    }
    // The next Add may move these entries, so keep no references to them.
    return entries_;
}

}  // namespace piko
