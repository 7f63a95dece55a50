// TEMPORARY, until the writing side of the door has its Windows implementation: every call of it
// fails with ENOSYS, so that the engine links on Windows and its reading side can be tested.
// Nothing here is the real behaviour; the whole file goes when the writing side is there.
#include <cerrno>

#include "file_attributes.h"
#include "file_system.h"
#include "file_system_write.h"
#include "temporary_file.h"

namespace piko {

namespace fs {

namespace {
// Tells the failure twice, in errno and in the returned error, so that a caller may look at
// either; the descriptor is empty.
Opened None() {
    errno = ENOSYS;
    return Opened{UniqueFd(), Error::System(ENOSYS)};
}
Error Unsupported() {
    errno = ENOSYS;
    return Error::System(ENOSYS);
}
}  // namespace

Opened OpenFolderToWriteIn(const std::string&) { return None(); }
Opened CreateUnnamedAt(int, mode_t) { return None(); }
// Says no to every error, including the ENOSYS that CreateUnnamedAt returns here.
bool LacksUnnamedFiles(const Error&) { return false; }
Opened CreateNewAt(int, const char*, mode_t) { return None(); }
Error LinkOpenAt(int, int, const char*) { return Unsupported(); }
Error RenameAt(int, const char*, const char*) { return Unsupported(); }
Error RemoveAt(int, const char*) { return Unsupported(); }
std::optional<Entry> LookAtEntry(int, const char*) {
    // The empty optional carries no cause, so errno is the only place that tells it.
    errno = ENOSYS;
    return std::nullopt;
}
Error WriteAllAt(int, const char*, std::size_t, std::uint64_t) { return Unsupported(); }
// Reports by -1 and errno, unlike WriteSome and WriteSomeAt below.
long ReadAt(int, char*, std::size_t, std::uint64_t) {
    errno = ENOSYS;
    return -1;
}
Error Sync(int) { return Unsupported(); }

Opened OpenForWriting(const std::string&, bool) { return None(); }
std::optional<struct stat> StatusOfOpen(int) {
    errno = ENOSYS;
    return std::nullopt;
}
bool IsLink(const std::string&) { return false; }
// Empty without setting errno, as are FileSizeLimit, AttributeNames and AttributeValue: after
// these, errno still holds whatever an earlier call left.
std::optional<std::string> PathOfOpen(int) { return std::nullopt; }
RenameFacts RenameFactsOf(int, int) { return RenameFacts{}; }
bool MayActOnOthersFiles() { return false; }
uid_t ThisUser() { return 0; }
// The negated error number is itself the result, and errno is left alone; a caller has to test for
// a negative value and not just for -1.
long WriteSome(int, std::string_view) { return -ENOSYS; }
long WriteSomeAt(int, const char*, std::size_t, std::uint64_t) { return -ENOSYS; }
// Returns at once, whatever the arguments.
void WaitWritable(int, int) {}
Error Reserve(int, std::uint64_t) { return Unsupported(); }
Error Truncate(int, std::uint64_t) { return Unsupported(); }
std::optional<std::uint64_t> FileSizeLimit() { return std::nullopt; }
Error TryLock(int) { return Unsupported(); }
// Has nothing to undo, because TryLock never takes a lock.
void Unlock(int) {}
Error ChangeOwner(int, uid_t, gid_t) { return Unsupported(); }
Error ChangeMode(int, mode_t) { return Unsupported(); }
std::optional<std::vector<std::string>> AttributeNames(int) { return std::nullopt; }
std::optional<std::string> AttributeValue(int, const std::string&) { return std::nullopt; }
Error SetAttribute(int, const std::string&, std::string_view) { return Unsupported(); }
Error RemoveAttribute(int, const std::string&) { return Unsupported(); }

}  // namespace fs

bool GiveAttributesOf(int, const struct stat&, int) { return false; }

std::string TemporaryFolder() { return "."; }
// The same letters on each call: a count of 3 gives "000" every time. A loop that tries names
// until one is free would get no new one from it.
std::string RandomLetters(std::size_t count) { return std::string(count, '0'); }

// Fails before makeName is called or the folder is touched, so no file is left behind.
TemporaryFile TemporaryFile::Create(int, mode_t, MakeName, fs::Error& error) {
    error = fs::Error::System(ENOSYS);
    return TemporaryFile();
}
TemporaryFile TemporaryFile::CreatePrivate(const std::string&, fs::Error& error) {
    error = fs::Error::System(ENOSYS);
    return TemporaryFile();
}
// Fails even when the file already has a name.
fs::Error TemporaryFile::Name(int, MakeName) { return fs::Error::System(ENOSYS); }
// Forgets the name and lets go of the descriptor, but removes nothing from the folder.
void TemporaryFile::Discard(int) {
    name_.clear();
    fd_.reset();
}

}  // namespace piko
