// What the fuzz targets share: a scratch folder that lives as long as the process, whole-file
// helpers, and a check that stops the run with the property that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace piko::fuzz {

// A folder of its own for this process, removed at exit; on tmpfs when the machine has one.
const std::string& ScratchDir();

void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

// Stops the run (libFuzzer keeps the input) when a property does not hold.
[[noreturn]] void Fail(const char* file, int line, const char* what, const std::string& detail);

// The input as a string_view of bytes.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits text at every CR LF or lone CR, as the tree and item files are read: the reference the
// line reader is held to.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace piko::fuzz

#define PIKO_CHECK(condition, detail)                                                 \
    do {                                                                              \
        if (!(condition)) ::piko::fuzz::Fail(__FILE__, __LINE__, #condition, detail); \
    } while (false)
