// What the fault tests share beyond tests/support (which runs the program, proves a source
// untouched and builds expected documents): the program under test, and what slows it down.
#pragma once

namespace piko::faults {

// The path of the piko2fennick program under test.
const char* ProgramPath();

// The library that, preloaded, slows down every file the program opens (slow_open.cpp).
const char* SlowOpenPath();

}  // namespace piko::faults
