// A control's caption as a screen reader should say it: the access key is announced on its own,
// so the caption is spoken without the mark of it.
#pragma once

#include <string>
#include <string_view>

namespace piko {

// The caption (UTF-8) without its access key: a Japanese "(&X)" goes with the space before it
// and the ":" after it; elsewhere the "&" goes and its letter stays ("&&" stands for one "&").
// "参照(&R)" is "参照", "PIKOツリー情報フォルダ(&C):" is "PIKOツリー情報フォルダ".
std::string SpokenCaption(std::string_view caption);

}  // namespace piko
