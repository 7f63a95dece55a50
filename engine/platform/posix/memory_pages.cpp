/*
 * Maps, resizes and unmaps private zero-filled memory straight from the kernel, turning MAP_FAILED
 * into null.
 */
#include "memory_pages.h"

#include <sys/mman.h>

namespace piko {

void* MapPages(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// On failure the old pages stay mapped and remain the caller's.
void* ResizePages(void* pages, std::size_t oldSize, std::size_t newSize) {
    void* moved = ::mremap(pages, oldSize, newSize, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}

void UnmapPages(void* pages, std::size_t size) { ::munmap(pages, size); }

}  // namespace piko
