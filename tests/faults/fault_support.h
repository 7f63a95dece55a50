// What the fault tests share beyond tests/support (which runs the program, proves a source
// untouched and builds expected documents): the program under test.
#pragma once

namespace piko::faults {

// The path of the piko2fennick program under test.
const char* ProgramPath();

}  // namespace piko::faults
