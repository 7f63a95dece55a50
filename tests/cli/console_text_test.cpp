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

}  // namespace
}  // namespace piko
