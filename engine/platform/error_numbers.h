// The error numbers the engine reports failures by, on every system: errno.h's, and on Windows
// the few that its runtime lacks, numbered past the ones it has. Each system's side of the
// platform gives its own failures as these numbers.
#pragma once

#include <cerrno>

#ifndef EDQUOT
#define EDQUOT 1001  // a disk quota is used up
#endif
#ifndef ESTALE
#define ESTALE 1002  // a network file system lost the file
#endif
