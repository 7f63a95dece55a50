// The Windows side of the file-system door, under Wine: what the engine reads on Windows.
#include <gtest/gtest.h>

#include "export.h"
#include "export_error.h"

namespace piko {
namespace {

TEST(WindowsDoor, AnExportFromAMissingFolderFails) {
    EXPECT_THROW(Export(SourceKind::New, "C:\\no such folder\\ツリー情報", "C:\\out.fk"),
                 ExportError);
}

}  // namespace
}  // namespace piko
