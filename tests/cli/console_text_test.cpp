// Control characters in a console line are shown, never sent to the terminal.
#include "console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace piko {
namespace {

TEST(VisibleControls, EscapesC0DelAndC1AndNothingElse) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : {
             Case{"plain ascii / パス 〜", "plain ascii / パス 〜"},
             Case{"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
             Case{"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
             Case{std::string("nul\0end", 7), "nul\\x00end"},
             Case{"del\x7F", "del\\x7F"},
             // C1 controls, U+0080 to U+009F, in UTF-8; U+00A0 is no control.
             Case{"\xC2\x9B"
                  "2J \xC2\x85 \xC2\xA0",
                  "\\u009B2J \\u0085 \xC2\xA0"},
             // A byte that is no part of UTF-8 is shown, not passed on.
             Case{"bad\xFF\xC2", "bad\\xFF\\xC2"},
             Case{"\xE0\x80\x80", "\\xE0\\x80\\x80"},  // an overlong form of NUL
             Case{"back\\slash", "back\\slash"},
         }) {
        EXPECT_EQ(VisibleControls(c.in), c.out) << c.in;
    }
}

// A name from the file system is UTF-8 or CP932; a byte that is a character in neither is shown
// as "\xHH", never as the private use character or the C1 control the CP932 table gives it.
TEST(VisibleName, DecodesCp932AndShowsBytesThatAreNoCharacter) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : {
             Case{"\x95\x5C\x83\x5C", "表ソ"},  // CP932 as it stands
             Case{"\x95\x5C\xFF", "表\\xFF"},   // the table's U+F8F3
             Case{"\x95\x5C\x80", "表\\x80"},   // the table's U+0080
             Case{"\xA0\xFD\xFE", "\\xA0\\xFD\\xFE"},
             Case{"\x95\x5C\x1B[2J", "表\\x1B[2J"},  // a control in a CP932 name
             // Neither UTF-8 nor CP932 (a lead byte without its trail byte at the end): the UTF-8
             // characters stay, every other byte is shown.
             Case{"caf\xC3\xA9\x81", "caf\xC3\xA9\\x81"},
             Case{"表/\x95\x5C\xFF/x\xC2\x85", "表/表\\xFF/x\\u0085"},  // name by name
         }) {
        EXPECT_EQ(VisibleName(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace piko
