// The item-file line parser of the new format on arbitrary lines, held to a plain split at every
// TAB: title from field 0, address from field 8 or else field 1, memo from field 11, missing
// fields empty, nothing for an empty line, and every value the bytes of its own field.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "new_piko.h"

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', begin);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(begin));
            return fields;
        }
        fields.push_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
}

void Check(std::string_view line) {
    using namespace piko;
    const std::optional<NewItemLines> lines = ParseItemLine(line);
    if (line.empty()) {
        PIKO_CHECK(!lines, "an empty line gave an item");
        return;
    }
    PIKO_CHECK(lines.has_value(), "a line that is not empty gave no item");
    std::vector<std::string_view> fields = Fields(line);
    fields.resize(std::max<std::size_t>(fields.size(), 12));
    const std::string_view url = fields[8].empty() ? fields[1] : fields[8];
    PIKO_CHECK(lines->title == "Title=" + std::string(fields[0]), "title");
    PIKO_CHECK(lines->url == "URL=" + std::string(url), "URL");
    PIKO_CHECK(lines->memo == (fields[11].empty() ? std::string()
                                                  : "Memo=\"" + std::string(fields[11]) + "\""),
               "memo");
    // Field 0 begins the line; no value holds a TAB.
    PIKO_CHECK(line.substr(0, fields[0].size()) == fields[0], "field 0 is not the line's start");
    PIKO_CHECK(lines->title.find('\t') == std::string::npos &&
                   lines->url.find('\t') == std::string::npos &&
                   lines->memo.find('\t') == std::string::npos,
               "a TAB inside a value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    piko::fuzz::Boxes();
    const std::string_view input = piko::fuzz::Bytes(data, size);
    Check(input);
    for (const std::string_view line : piko::fuzz::SplitLines(input)) Check(line);
    return 0;
}
