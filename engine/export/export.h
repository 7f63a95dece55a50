// The one entry point of an export, shared by the command line and the window: the source kind,
// the source, the destination and an observer in; a summary out, or ExportError. The engine shows
// nothing: the front ends turn the summary or the error into their texts.
#pragma once

#include <optional>
#include <string>

#include "export_types.h"

namespace piko {

// Runs one export. Raises ExportError when the document cannot be written, a source cannot be
// read, or the destination is one of the sources; the destination is then left as it was.
// A source that names an archive (or a path inside one) is read from the archive; there `kind`
// may be left out, and the archive's content then says the format. Any other source needs it.
ExportSummary Export(std::optional<SourceKind> kind, const std::string& source,
                     const std::string& destination, ExportObserver* observer = nullptr);

}  // namespace piko
