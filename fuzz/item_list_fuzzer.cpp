// The item-list record parser of the old format on arbitrary lines, held line by line to the
// plain model of the format: the same lines close a record, each closed record is the model's
// record of that index, the list ends with an open record exactly when the model's does, and
// "<OPTI" lines give the model's stretch of the line. The same parser then reads the input once
// more after Reset and must give the same records: one parser serves every list of an export.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "old_format_model.h"
#include "old_piko.h"

namespace {

using piko::fuzz::model::Record;

std::string Show(const Record& r) {
    return "{title \"" + r.title + "\", address \"" + r.address + "\", memo \"" + r.memo + "\"}";
}

Record FromParser(const piko::ItemRecord& r) {
    return Record{r.title.Bytes(), r.address.Bytes(), std::string(r.memo)};
}

void CheckOptionAddress(std::string_view line) {
    const std::string_view address = piko::OptionAddress(line);
    const std::string_view expected = piko::fuzz::model::OptionAddress(line);
    PIKO_CHECK(address == expected, "OptionAddress \"" + std::string(address) + "\", model \"" +
                                        std::string(expected) + "\"");
    PIKO_CHECK(address.empty() || (address.data() >= line.data() &&
                                   address.data() + address.size() <= line.data() + line.size()),
               "the address lies outside its line");
}

// Feeds every line to the parser and the model, comparing each record as it is closed.
void ReadList(piko::ItemListParser& parser, const std::vector<std::string_view>& lines) {
    piko::fuzz::model::ItemList model;
    std::size_t closed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string at = "line " + std::to_string(i);
        const bool parserClosed = parser.Feed(lines[i]);
        const bool modelClosed = model.Feed(lines[i]);
        PIKO_CHECK(parserClosed == modelClosed,
                   at + (modelClosed ? ": closed no record" : ": closed a record"));
        CheckOptionAddress(lines[i]);
        if (!modelClosed) continue;
        const Record got = FromParser(parser.record());
        const Record& expected = model.records()[closed++];
        PIKO_CHECK(got == expected, at + ": record " + Show(got) + ", model " + Show(expected));
    }
    PIKO_CHECK(
        parser.HasOpenRecord() == model.HasOpenRecord(),
        model.HasOpenRecord() ? "the open last record was lost" : "an open record at the end");
    if (model.HasOpenRecord()) {
        const Record got = FromParser(parser.record());
        PIKO_CHECK(got == model.records().back(),
                   "last record " + Show(got) + ", model " + Show(model.records().back()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines =
        piko::fuzz::SplitLines(piko::fuzz::Bytes(data, size));
    piko::ItemListParser parser;
    ReadList(parser, lines);
    parser.Reset();
    ReadList(parser, lines);
    return 0;
}
