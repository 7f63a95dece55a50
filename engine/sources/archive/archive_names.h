// What the export from an archive asks of a name there: whether it is one of the PIKO files, how
// a typed name is matched with a stored one, and the names of a path.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace piko {

inline constexpr std::string_view kItemFileName = "Item.dat";

std::string_view LastName(std::string_view path);
// A tree information file, as Windows names it in either case.
bool IsTreeFileName(std::string_view name);
// Item.dat, a tree information file or an item list: the files whose data the export keeps.
bool IsPikoFileName(std::string_view name);
// The endings of the names archives usually have: an archive inside the archive is known by one,
// and the window's pickers offer the files that end in one.
std::span<const std::string_view> ArchiveNameEndings();
// A name that an archive would have: one of those endings, a few rarer ones (".tlz", ".lzma",
// ".z", ...) or any ".tar.*", in either case.
bool LooksLikeArchive(std::string_view name);
// The same name, typed or stored, whatever its spelling: the bytes the document would hold where
// they hold it exactly, otherwise the name's own bytes.
std::string NameKey(std::string_view name);
// The one rule for the name of an entry as the library gives it (`stored`; `latin1` when every
// byte of it came through as one ISO-8859-1 character, that is as the bytes the archive holds):
// the same name with "/" at each separator and nowhere else. Each name component is taken on its
// own, up to the next "/" or "\\": where that is valid UTF-8, UTF-8; where it is bytes that are
// neither UTF-8 nor CP932 and only ISO-8859-1 letters could be, those letters (a name the archive
// flags as UTF-8, such as "café", comes through as such bytes); otherwise CP932, whose second byte
// of a character is never a separator (the "\\" of ソ 表 十 能 予, which the library may have
// turned into "/", is given back). So one folder is one folder whatever its entries' paths hold.
std::string SeparatedEntryName(std::string_view stored, bool latin1);

// The names of a "/"-separated path, without empty and "." ones.
std::vector<std::string> PathNames(std::string_view path);
// The NameKey of each name, in the same order.
std::vector<std::string> NameKeys(const std::vector<std::string>& names);

}  // namespace piko
