// The item-file line parser of the new format on arbitrary lines, held to a plain split at every
// TAB: title from field 0, address from field 8 or else field 1, memo from field 11 (empty: no
// memo line), missing fields empty, nothing for an empty line, every value a view into the line.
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
    const std::optional<PageRecord> page = ParseItemLine(line);
    if (line.empty()) {
        PIKO_CHECK(!page, "an empty line gave a page");
        return;
    }
    PIKO_CHECK(page.has_value(), "a line that is not empty gave no page");
    std::vector<std::string_view> fields = Fields(line);
    fields.resize(std::max<std::size_t>(fields.size(), 12));
    const std::string_view address = fields[8].empty() ? fields[1] : fields[8];
    PIKO_CHECK(page->title == fields[0], "title");
    PIKO_CHECK(page->address == address, "address");
    PIKO_CHECK(page->memo == fields[11], "memo");
    // Every value is its own field's bytes in the line, not a copy that could outlive it.
    for (const std::string_view value : {page->title, page->address, page->memo}) {
        PIKO_CHECK(value.empty() || (value.data() >= line.data() &&
                                     value.data() + value.size() <= line.data() + line.size()),
                   "a value outside its line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = piko::fuzz::Bytes(data, size);
    Check(input);
    for (const std::string_view line : piko::fuzz::SplitLines(input)) Check(line);
    return 0;
}
