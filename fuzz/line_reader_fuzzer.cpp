// The line reader on arbitrary bytes: the lines it gives, joined again with the line ends they had
// in the file, are the file; no line holds a CR; and it agrees with a plain split of the bytes.
// The first input byte chooses a layout that moves the interesting bytes onto the reader's block
// boundary, or behind a line longer than one block, where its buffer moves and grows.
#include <cstdint>
#include <string>

#include "export_error.h"
#include "fuzz_support.h"
#include "line_reader.h"

namespace {

constexpr std::size_t kBlock = 256 * 1024;  // the reader's block size

std::string Layout(std::string_view input) {
    if (input.empty()) return std::string();
    // Most inputs are read as they are; the long layouts are slow, so only two modes of eight.
    const unsigned mode = static_cast<unsigned char>(input[0]) % 8;
    std::string_view payload = input.substr(1);
    if (mode < 6 || payload.empty()) return std::string(mode < 6 ? input : payload);
    // Filler made of the payload itself; mode 7 takes the CRs out of it, so that one line runs
    // across the first block and the buffer has to grow.
    const std::size_t shift = static_cast<unsigned char>(payload[0]) % 8;
    std::string text;
    const std::size_t fill = (mode == 7 ? kBlock + kBlock / 2 : kBlock) - shift;
    text.reserve(fill + payload.size());
    while (text.size() < fill) text.append(payload.substr(0, fill - text.size()));
    if (mode == 7) {
        for (char& ch : text) {
            if (ch == '\r') ch = 'x';
        }
    }
    text.append(payload);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace piko;
    const std::string text = Layout(fuzz::Bytes(data, size));
    const std::string path = fuzz::ScratchDir() + "/lines.txt";
    fuzz::WriteBytes(path, text);

    const std::vector<std::string_view> expected = fuzz::SplitLines(text);
    LineReader reader(path);
    std::size_t at = 0;  // where the next line begins in the file
    std::size_t count = 0;
    while (!reader.AtEnd()) {
        PIKO_CHECK(at < text.size(), "a line after the last byte, at " + std::to_string(at));
        const std::string_view line = reader.ReadLine();
        PIKO_CHECK(line.find('\r') == std::string_view::npos,
                   "a CR inside line " + std::to_string(count));
        PIKO_CHECK(
            text.compare(at, line.size(), line) == 0,
            "line " + std::to_string(count) + " is not the file's bytes at " + std::to_string(at));
        PIKO_CHECK(count < expected.size() && line == expected[count],
                   "line " + std::to_string(count) + " differs from the plain split");
        at += line.size();
        // The line end it had: CR LF, a lone CR, or the end of the file.
        if (at < text.size()) {
            PIKO_CHECK(text[at] == '\r', "a line ended without a CR at " + std::to_string(at));
            ++at;
            if (at < text.size() && text[at] == '\n') ++at;
        }
        ++count;
    }
    PIKO_CHECK(at == text.size(), "the reader stopped at " + std::to_string(at) + " of " +
                                      std::to_string(text.size()));
    PIKO_CHECK(count == expected.size(), "line count " + std::to_string(count) + ", expected " +
                                             std::to_string(expected.size()));
    reader.Close();
    return 0;
}
