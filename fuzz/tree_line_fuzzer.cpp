// The CP932 character walk and the tree-line rules on arbitrary bytes, held to the plain model of
// the old format: a character is a lead byte followed by a trail byte, or any other single byte.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cp932.h"
#include "fuzz_support.h"
#include "old_format_model.h"
#include "old_piko.h"

namespace {

// Byte offsets at which the characters begin, plus the size at the end.
std::vector<std::size_t> Starts(std::string_view s) {
    const piko::fuzz::model::Chars chars(s);
    std::vector<std::size_t> starts;
    for (std::size_t k = 1; k <= chars.count() + 1; ++k) starts.push_back(chars.Offset(k));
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
    const piko::fuzz::model::TreeLine expected = piko::fuzz::model::ParseTreeLine(line);
    const piko::TreeLine tree = piko::ParseTreeLine(line);
    PIKO_CHECK(tree.level == expected.level,
               "level " + std::to_string(tree.level) + ", model " + std::to_string(expected.level));
    PIKO_CHECK(
        tree.name.empty() || (tree.name.data() >= line.data() &&
                              tree.name.data() + tree.name.size() <= line.data() + line.size()),
        "the name lies outside the line");
    PIKO_CHECK(tree.name == expected.name,
               "the name is not the line without its marker and leading spaces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = piko::fuzz::Bytes(data, size);
    CheckWalk(input);
    CheckTreeLine(input);
    // A line the reader gives never holds a CR; the input may, so try each CR-free piece too.
    for (const std::string_view line : piko::fuzz::SplitLines(input)) CheckTreeLine(line);
    return 0;
}
