#include "memory_pages.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace piko {

void* MapPages(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Windows cannot move pages to a larger range: the bytes are copied, which the doubling of a
// growing buffer keeps to about its final size in all.
void* ResizePages(void* pages, std::size_t oldSize, std::size_t newSize) {
    void* resized = MapPages(newSize);
    if (resized == nullptr) return nullptr;
    std::memcpy(resized, pages, std::min(oldSize, newSize));
    UnmapPages(pages, oldSize);
    return resized;
}

void UnmapPages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace piko
