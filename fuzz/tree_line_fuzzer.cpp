// The CP932 character walk and the tree-line rules on arbitrary bytes, held to a plain model:
// a character is a lead byte followed by a trail byte, or any other single byte.
#include <cstdint>
#include <string>
#include <vector>

#include "cp932.h"
#include "fuzz_support.h"
#include "old_piko.h"

namespace {

bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Byte offsets at which the characters begin, plus the size at the end.
std::vector<std::size_t> Starts(std::string_view s) {
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at < s.size()) {
        starts.push_back(at);
        const bool pair = at + 1 < s.size() && Lead(static_cast<unsigned char>(s[at])) &&
                          Trail(static_cast<unsigned char>(s[at + 1]));
        at += pair ? 2 : 1;
    }
    starts.push_back(s.size());
    return starts;
}

std::size_t ModelFind(std::string_view s, const std::vector<std::size_t>& starts,
                      std::string_view needle, std::size_t from) {
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        if (k + 1 >= from && s.substr(starts[k], needle.size()) == needle) return k + 1;
    }
    return 0;
}

void CheckWalk(std::string_view s) {
    using namespace piko;
    const std::vector<std::size_t> starts = Starts(s);
    const std::size_t count = starts.size() - 1;
    PIKO_CHECK(cp932::CharCount(s) == count, "CharCount " + std::to_string(cp932::CharCount(s)) +
                                                 ", model " + std::to_string(count));
    for (std::size_t k = 0; k < count; ++k) {
        PIKO_CHECK(cp932::CharLength(s, starts[k]) == starts[k + 1] - starts[k],
                   "CharLength at " + std::to_string(starts[k]));
    }
    // Positions 0 and 1 both name the first character; past the end is the size.
    for (std::size_t position = 0; position <= count + 2; ++position) {
        const std::size_t model = position == 0 ? 0 : starts[std::min(position - 1, count)];
        PIKO_CHECK(cp932::OffsetOfChar(s, position) == model,
                   "OffsetOfChar " + std::to_string(position));
        PIKO_CHECK(cp932::FromChar(s, position) == s.substr(model),
                   "FromChar " + std::to_string(position));
    }
    const std::string_view last = cp932::LastChar(s);
    PIKO_CHECK(last == (count == 0 ? std::string_view() : s.substr(starts[count - 1])), "LastChar");

    // Needles the exports look for, and one taken from the text itself.
    std::vector<std::string> needles = {",", "Brows=", "\\", "*", "<NAME"};
    if (!s.empty() && static_cast<unsigned char>(s[0]) < 0x80) {
        needles.emplace_back(s.substr(0, std::min<std::size_t>(3, s.size())));
    }
    for (const std::string& needle : needles) {
        for (std::size_t from :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{15}, count, count + 1}) {
            PIKO_CHECK(cp932::FindAscii(s, needle, from) == ModelFind(s, starts, needle, from),
                       "FindAscii \"" + needle + "\" from " + std::to_string(from));
        }
    }
}

void CheckTreeLine(std::string_view line) {
    using namespace piko;
    const std::vector<std::size_t> starts = Starts(line);
    std::size_t count = starts.size() - 1;
    // One trailing "*" or "\" that is a character of its own is the marker.
    std::string_view rest = line;
    if (count > 0 && starts[count] - starts[count - 1] == 1 &&
        (line.back() == '*' || line.back() == '\\')) {
        rest.remove_suffix(1);
        --count;
    }
    // The level: the first character from position 2 on that is not a space, its position - 1.
    std::int64_t level = 0;
    for (std::size_t k = 1; k < count; ++k) {
        if (starts[k + 1] - starts[k] != 1 || rest[starts[k]] != ' ') {
            level = static_cast<std::int64_t>(k);
            break;
        }
    }
    std::size_t skip = 0;
    while (skip < rest.size() && rest[skip] == ' ') ++skip;

    const TreeLine tree = ParseTreeLine(line);
    PIKO_CHECK(tree.level == level,
               "level " + std::to_string(tree.level) + ", model " + std::to_string(level));
    PIKO_CHECK(
        tree.name.empty() || (tree.name.data() >= line.data() &&
                              tree.name.data() + tree.name.size() <= line.data() + line.size()),
        "the name lies outside the line");
    PIKO_CHECK(tree.name == rest.substr(skip),
               "the name is not the line without its marker and "
               "leading spaces");
    PIKO_CHECK(tree.level >= 0 && static_cast<std::size_t>(tree.level) <= count,
               "level beyond the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    piko::fuzz::Boxes();
    const std::string_view input = piko::fuzz::Bytes(data, size);
    CheckWalk(input);
    CheckTreeLine(input);
    // A line the reader gives never holds a CR; the input may, so try each CR-free piece too.
    for (const std::string_view line : piko::fuzz::SplitLines(input)) CheckTreeLine(line);
    return 0;
}
