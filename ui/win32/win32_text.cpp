/*
 * Text that does not convert as UTF-8 falls back to a decoded display form, which need not lead
 * back to the same bytes, so the path box keeps those bytes beside the text it showed.
 */
#include "win32_text.h"

#include <optional>

#include "cp932.h"
#include "windows_support.h"

namespace piko::win32 {

std::wstring Wide(std::string_view utf8) {
    if (std::optional<std::wstring> wide = win::WideFromUtf8(utf8)) return *wide;
    return win::WideFromUtf8(cp932::ForDisplay(utf8)).value_or(std::wstring());
}

std::string Utf8(std::wstring_view wide) { return win::Utf8FromWide(wide); }

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One more for the terminator, which GetWindowTextW counts in its limit but not in its result.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

std::string PathBox::Path() const {
    const std::wstring text = TextOf(box_);
    // Comparing texts means that an edit typed back gives the bytes again.
    if (!bytes_.empty() && text == shown_) return bytes_;
    return Utf8(text);
}

void PathBox::SetPath(const std::string& path) {
    const std::optional<std::wstring> exact = win::WideFromUtf8(path);
    shown_ = exact ? *exact : Wide(path);
    bytes_ = exact ? std::string() : path;
    SetWindowTextW(box_, shown_.c_str());
}

}  // namespace piko::win32
