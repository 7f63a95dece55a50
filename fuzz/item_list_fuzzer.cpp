// The item-list record parser of the old format on arbitrary lines, held to a model that keeps,
// for every field of every record, the input line it came from: each title, address and memo is
// that line from the right character on (an "<OPTI" address: the right stretch of it), byte for
// byte, and the records are the ones the tags make.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "old_piko.h"

namespace {

bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::vector<std::size_t> Starts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < s.size();) {
        starts.push_back(at);
        at += at + 1 < s.size() && Lead(static_cast<unsigned char>(s[at])) &&
                      Trail(static_cast<unsigned char>(s[at + 1]))
                  ? 2
                  : 1;
    }
    starts.push_back(s.size());
    return starts;
}

// The line from character `position` (from 1) on.
std::string_view From(std::string_view s, std::size_t position) {
    const std::vector<std::size_t> starts = Starts(s);
    return s.substr(starts[std::min(position - 1, starts.size() - 1)]);
}

// Position (from 1) of the first single-byte character `ch` at or after `from`; 0 for none.
std::size_t FindChar(std::string_view s, char ch, std::size_t from) {
    const std::vector<std::size_t> starts = Starts(s);
    for (std::size_t k = from - 1; k + 1 < starts.size(); ++k) {
        if (starts[k + 1] - starts[k] == 1 && s[starts[k]] == ch) return k + 1;
    }
    return 0;
}

bool Contains(std::string_view s, std::string_view needle) {
    const std::vector<std::size_t> starts = Starts(s);
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        if (s.substr(starts[k], needle.size()) == needle) return true;
    }
    return false;
}

std::string_view ModelOptionAddress(std::string_view line) {
    const std::vector<std::size_t> starts = Starts(line);
    const std::size_t chars = starts.size() - 1;
    const std::string_view tail = From(line, 15);
    const std::size_t comma = FindChar(line, ',', 15);
    if (comma == 0) return tail;
    const std::size_t count = comma >= 16 ? comma - 16 : 0;
    const std::size_t end = starts[std::min<std::size_t>(14 + count, chars)];
    return line.substr(line.size() - tail.size(), end - (line.size() - tail.size()));
}

struct ModelRecord {
    std::string title, url, memo;
};

bool IsInside(std::string_view part, std::string_view whole) {
    return whole.find(part) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace piko;
    fuzz::Boxes();
    const std::string_view input = fuzz::Bytes(data, size);
    const std::vector<std::string_view> lines = fuzz::SplitLines(input);

    ItemListParser parser;
    std::vector<ModelRecord> model;
    std::size_t current = 0;
    const auto record = [&]() -> ModelRecord& {
        if (model.size() <= current) model.resize(current + 1);
        return model[current];
    };
    for (const std::string_view line : lines) {
        parser.Feed(line);
        const std::string_view tag = line.substr(0, 5);
        if (line.size() < 5) continue;
        if (tag == "<NAME") {
            record().title = "Title=" + std::string(From(line, 7));
        } else if (tag == "<URL>") {
            record().url = "URL=" + std::string(From(line, 6));
        } else if (tag == "<OPTI") {
            if (Contains(line, "Brows=")) {
                const std::string_view address = OptionAddress(line);
                PIKO_CHECK(address == ModelOptionAddress(line), "OptionAddress");
                PIKO_CHECK(address.empty() ||
                               (address.data() >= line.data() &&
                                address.data() + address.size() <= line.data() + line.size()),
                           "the address lies outside its line");
                record().url = "URL=" + std::string(address);
            }
        } else if (tag == "<COMM") {
            record().memo = "Memo=\"" + std::string(From(line, 10)) + "\"";
            ++current;
        }
    }

    const auto records = parser.records();
    PIKO_CHECK(records.size() == model.size(), "record count " + std::to_string(records.size()) +
                                                   ", model " + std::to_string(model.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string at = "record " + std::to_string(i);
        PIKO_CHECK(records[i].TitleLine == model[i].title, at + ": title");
        PIKO_CHECK(records[i].UrlLine == model[i].url, at + ": URL");
        PIKO_CHECK(records[i].MemoLine == model[i].memo, at + ": memo");

        const ItemLines out = LinesOf(records[i]);
        PIKO_CHECK(out.title.substr(0, 6) == "Title=" && IsInside(out.title.substr(6), input),
                   at + ": title line");
        PIKO_CHECK(out.url.substr(0, 4) == "URL=" && IsInside(out.url.substr(4), input),
                   at + ": URL line");
        const bool noMemo = model[i].memo.empty() || model[i].memo == "Memo=\"\"";
        PIKO_CHECK(noMemo ? out.memo.empty() : out.memo == model[i].memo, at + ": memo line");
    }
    return 0;
}
