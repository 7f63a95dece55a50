#include "fault_support.h"

namespace piko::faults {

const char* ProgramPath() { return PIKO2FENNICK_PATH; }

}  // namespace piko::faults
