// A plain model of the old format's rules, written from the format's description and sharing no
// code with the engine's reader, so that a fault in the reader cannot show on both sides of a
// check: characters are found by a lead/trail byte walk of their own, tags by the first five
// characters, values by character positions counted from 1, records by the index rules, and the
// "<OPTI" address by the "Brows=" and comma rule. Slow and obvious on purpose.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace piko::fuzz::model {

inline bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// A text seen as CP932 characters: a lead byte followed by a trail byte is one character, any
// other byte is one character of its own.
class Chars {
  public:
    explicit Chars(std::string_view text) : text_(text) {
        for (std::size_t at = 0; at < text.size();) {
            starts_.push_back(at);
            const bool pair = at + 1 < text.size() && Lead(static_cast<unsigned char>(text[at])) &&
                              Trail(static_cast<unsigned char>(text[at + 1]));
            at += pair ? 2 : 1;
        }
        starts_.push_back(text.size());
    }

    std::size_t count() const { return starts_.size() - 1; }
    // Byte offset at which character `position` (from 1) begins; the size past the last one.
    std::size_t Offset(std::size_t position) const {
        return starts_[std::min(std::max<std::size_t>(position, 1) - 1, count())];
    }
    // Character `position` (from 1); empty past the end.
    std::string_view At(std::size_t position) const {
        if (position == 0 || position > count()) return {};
        return text_.substr(starts_[position - 1], starts_[position] - starts_[position - 1]);
    }
    // The characters from `position` on.
    std::string_view From(std::size_t position) const { return text_.substr(Offset(position)); }
    // `length` characters from `position` on.
    std::string_view Take(std::size_t position, std::size_t length) const {
        const std::size_t begin = Offset(position);
        return text_.substr(begin, Offset(position + length) - begin);
    }
    // Position of the first run of characters, at or after `from`, that are the single-byte
    // characters of `needle` one by one; 0 when there is none.
    std::size_t Find(std::string_view needle, std::size_t from = 1) const {
        for (std::size_t k = std::max<std::size_t>(from, 1); k + needle.size() <= count() + 1;
             ++k) {
            bool match = true;
            for (std::size_t j = 0; j < needle.size() && match; ++j) {
                match = At(k + j) == needle.substr(j, 1);
            }
            if (match) return k;
        }
        return 0;
    }
    bool StartsWith(std::string_view ascii) const {
        return count() >= ascii.size() && Find(ascii) == 1;
    }

  private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// --- Tree lines ---

struct TreeLine {
    std::int64_t level = 0;
    std::string_view name;
};

// One last "*" or "\" (a character of its own) is a marker; the level is the position of the
// first character from position 2 on that is not a space, minus 1 (0 when there is none); the
// name is what remains after the marker and the leading spaces.
inline TreeLine ParseTreeLine(std::string_view line) {
    Chars chars(line);
    const std::string_view last = chars.At(chars.count());
    if (last == "*" || last == "\\") {
        line.remove_suffix(1);
        chars = Chars(line);
    }
    TreeLine tree;
    for (std::size_t k = 2; k <= chars.count(); ++k) {
        if (chars.At(k) != " ") {
            tree.level = static_cast<std::int64_t>(k - 1);
            break;
        }
    }
    std::size_t skip = 1;
    while (chars.At(skip) == " ") ++skip;
    tree.name = chars.From(skip);
    return tree;
}

// --- Item lists ---

struct Record {
    std::string title;
    std::string address;
    std::string memo;  // the memo text, without quotation marks; empty: no memo line
    bool operator==(const Record&) const = default;
};

// The address of an "<OPTI" line that holds "Brows=": from position 15 on; when a comma stands
// at or after position 15, at position c, only the c - 16 characters from position 15 (none for
// a comma at 15 or 16).
inline std::string_view OptionAddress(std::string_view line) {
    const Chars chars(line);
    const std::size_t comma = chars.Find(",", 15);
    if (comma == 0) return chars.From(15);
    return chars.Take(15, comma >= 16 ? comma - 16 : 0);
}

// The records of one item list, line by line. The current index starts at 0 and grows after
// each "<COMM" line; a "<NAME", "<URL>" or "<COMM" line, and an "<OPTI" line with "Brows=",
// make the record at the current index exist.
class ItemList {
  public:
    // True when the line closed a record.
    bool Feed(std::string_view line) {
        const Chars chars(line);
        if (chars.StartsWith("<NAME")) {
            Current().title = chars.From(7);
        } else if (chars.StartsWith("<URL>")) {
            Current().address = chars.From(6);
        } else if (chars.StartsWith("<OPTI")) {
            if (chars.Find("Brows=") != 0) Current().address = OptionAddress(line);
        } else if (chars.StartsWith("<COMM")) {
            Current().memo = chars.From(10);
            ++current_;
            return true;
        }
        return false;
    }

    const std::vector<Record>& records() const { return records_; }
    // A record was begun after the last "<COMM" line.
    bool HasOpenRecord() const { return records_.size() > current_; }

  private:
    Record& Current() {
        if (records_.size() <= current_) records_.resize(current_ + 1);
        return records_[current_];
    }

    std::vector<Record> records_;
    std::size_t current_ = 0;
};

}  // namespace piko::fuzz::model
