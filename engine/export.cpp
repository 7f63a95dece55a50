#include "export.h"

#include "new_piko.h"
#include "old_piko.h"

namespace piko {

ExportSummary Export(SourceKind kind, const std::string& source, const std::string& destination,
                     ExportObserver* observer) {
    (void)observer;
    if (kind == SourceKind::Old) {
        ExportOldData(source, destination);
    } else {
        ExportNewData(source, destination);
    }
    return ExportSummary{};
}

}  // namespace piko
