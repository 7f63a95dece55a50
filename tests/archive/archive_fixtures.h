// Archives for the tests, made by the archivers a user's data comes from (Info-ZIP, jlha, 7-Zip,
// bsdtar) from small trees written by the tests; a test whose archiver is missing is skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export.h"
#include "export_error.h"
#include "test_support.h"  // TemporaryFolderFor, for the export's spool and the archivers' files

namespace piko::test {

// The archiver's full path, or empty when it is not installed.
std::string FindTool(const std::string& name);

// Runs a tool in `folder` under the C.UTF-8 locale (so that it reads UTF-8 names as such);
// fails the running test, with the tool's output, when it does not succeed.
void RunTool(const std::string& folder, const std::vector<std::string>& command);

// The name in CP932 bytes (as a Windows archive holds it) or left in UTF-8.
std::string Spelled(const std::string& utf8, bool asUtf8);

// Writes PIKO data of both formats below `root`/PIKO, every name spelled as Spelled says:
// a tree information folder ツリー情報 of five item folders (one named ソフト, whose CP932 bytes
// hold a "\"), and a tree file ブックマーク.pkr with its item lists.
void WriteSample(const std::string& root, bool asUtf8);

// The error that the export of `source` into `document` raises, with `kind` as the front ends
// give it (none for an archive); fails the running test when it raises none or leaves a document.
std::optional<ExportError> ExportErrorOf(const std::string& source, const std::string& document,
                                         std::optional<SourceKind> kind = std::nullopt);

// The paths inside PIKO/ of the two trees, in UTF-8.
inline const std::string kSampleTreeFolder = "PIKO/ツリー情報";
inline const std::string kSampleTreeFile = "PIKO/ブックマーク.pkr";

}  // namespace piko::test
