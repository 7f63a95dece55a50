#include "signal_hold.h"

namespace piko {

// Nothing to hold: no stop interrupts the thread that commits (see the header).
SignalHold::SignalHold() = default;
SignalHold::~SignalHold() = default;

}  // namespace piko
