// How the document's file will be written, decided once, before the export writes anything,
// from what the opened destination says of itself (see output_file.h for the three ways).
#pragma once

#include <optional>
#include <string>

#include "file_system.h"
#include "file_system_write.h"
#include "temporary_file.h"

namespace piko {

enum class OutputMode { Replace, Rewrite, Direct };

// The facts about the destination: the file the kernel reached for this user (links followed,
// with its protections of links in shared folders), and where it could be replaced.
struct Destination {
    std::string path;                    // as given, for messages
    fs::UniqueFd file;                   // the destination's file, opened for writing
    std::optional<fs::Status> existing;  // that file, when it is a regular one
    bool createdHere = false;            // made (empty) through a dangling link by this export
    // The folder a new or replacing file goes into, and the destination's name there.
    fs::UniqueFd folder;
    std::string leaf;
};

// Opens the destination, never truncating it. Raises ExportError (CreateDocument) when it cannot
// be written; a missing file is no error.
Destination OpenDestination(const std::string& path);

// The mode, and for Replace the file the new document is written into: beside the destination,
// already given the old file's owner, group, attributes and permissions. Replacing is chosen only
// once that file exists, since only making it shows that the folder takes one like the old file.
struct Decision {
    OutputMode mode = OutputMode::Direct;
    TemporaryFile replacement;
};
// Raises ExportError (CreateDocument) when a new document cannot be made at all.
Decision DecideMode(Destination& destination);

// Of fixed length whatever the destination's name, so that every name the folder takes works.
std::string ReplacementName();

}  // namespace piko
