// The text helpers of test_support.h that need nothing of the system, apart so that the portable
// build's tests have them too.
#include "test_support.h"

namespace piko::test {

std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace piko::test
