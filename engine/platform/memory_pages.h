// Memory in whole pages straight from the system, for buffers that grow to hundreds of megabytes
// (a long line): nothing of it stays with the allocator when it is given back, and where the
// system can, a resize moves the pages instead of copying the bytes.
#pragma once

#include <cstddef>

namespace piko {

// `size` bytes, readable and writable; nullptr when the system gives none.
void* MapPages(std::size_t size);
// The pages resized, their first min(oldSize, newSize) bytes kept (perhaps at a new address);
// nullptr when there is no room, and then the old pages stay as they were.
void* ResizePages(void* pages, std::size_t oldSize, std::size_t newSize);
void UnmapPages(void* pages, std::size_t size);

}  // namespace piko
