#include "background_export.h"

#include <QMetaObject>
#include <utility>

namespace piko {

BackgroundExport::BackgroundExport(const Exporter& exporter, ResolvedSource source,
                                   std::string destination, QObject* parent)
    : QObject(parent), thread_(exporter, std::move(source), std::move(destination), [this] {
          // Queued to the thread this object lives on; dropped if the object is gone by then.
          QMetaObject::invokeMethod(this, &BackgroundExport::Finished, Qt::QueuedConnection);
      }) {}

BackgroundExport::~BackgroundExport() {
    thread_.RequestStop();
    thread_.Wait();
}

}  // namespace piko
