// What the export from an archive asks of a name there: whether it is one of the PIKO files, how
// a typed name is matched with a stored one, and the names of a path.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace piko {

inline constexpr std::string_view kItemFileName = "Item.dat";

bool EndsWith(std::string_view s, std::string_view suffix);
std::string_view LastName(std::string_view path);
// A tree information file, as Windows names it in either case.
bool IsTreeFileName(std::string_view name);
// Item.dat, a tree information file or an item list: the files whose data the export keeps.
bool IsPikoFileName(std::string_view name);
// The endings of the names archives usually have: an archive inside the archive is known by one,
// and the window's pickers offer the files that end in one.
std::span<const std::string_view> ArchiveNameEndings();
// A name that an archive inside the archive would have.
bool LooksLikeArchive(std::string_view name);
// The same name, typed or stored, whatever its spelling: the bytes the document would hold where
// they hold it exactly, otherwise the name's own bytes.
std::string NameKey(std::string_view name);
// The names of a "/"-separated path, without empty and "." ones.
std::vector<std::string> Names(std::string_view path);
std::vector<std::string> Keys(const std::vector<std::string>& names);

}  // namespace piko
