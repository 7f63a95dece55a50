/*
 * Turns a caption into speech text in two steps: parenthesised access keys are cut out first, then
 * the remaining "&" marks are resolved byte by byte.
 */
#include "spoken_caption.h"

namespace piko {

namespace {

// Where the caption's "(&X)" begins, or npos: an "(", "&", one ASCII letter or digit and ")".
std::size_t AccessKeyInParentheses(std::string_view caption) {
    for (std::size_t at = caption.find("(&"); at != std::string_view::npos;
         at = caption.find("(&", at + 1)) {
        if (at + 3 >= caption.size() || caption[at + 3] != ')') continue;
        const char key = caption[at + 2];
        if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') ||
            (key >= '0' && key <= '9')) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string SpokenCaption(std::string_view caption) {
    const std::size_t mark = AccessKeyInParentheses(caption);
    if (mark != std::string_view::npos) {
        std::string_view before = caption.substr(0, mark);
        std::string_view after = caption.substr(mark + 4);
        while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
        if (!after.empty() && after.front() == ':') after.remove_prefix(1);
        // Runs again on the shortened text, so a further "(&X)" goes too; each pass drops at least
        // four bytes, which ends the recursion.
        return SpokenCaption(std::string(before) + std::string(after));
    }
    std::string spoken;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Skipping one "&" and copying what follows makes "A&&B" into "A&B"; a lone "&" at the end
        // stays.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        spoken += caption[i];
    }
    return spoken;
}

}  // namespace piko
