/*
 * Returns paths fixed at compile time by macros the header doesn't define.
 */
#include "fault_support.h"

namespace piko::faults {

const char* ProgramPath() { return PIKO2FENNICK_PATH; }

const char* SlowOpenPath() { return PIKO_SLOW_OPEN_PATH; }

}  // namespace piko::faults
