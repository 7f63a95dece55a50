// Where the document's bytes go: the document writer composes them, and the receiver keeps them
// (the output file, or memory in a test). A receiver that cannot take them raises ExportError.
#pragma once

#include <string_view>

namespace piko {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes every byte, or raises.
    virtual void Write(std::string_view bytes) = 0;
};

}  // namespace piko
