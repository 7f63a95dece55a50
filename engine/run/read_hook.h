// What a reader of a source file tells after every block, so that the run it belongs to can stop it
// and move its progress; the readers sit above the run, the run implements this below them.
#pragma once

#include <cstdint>

namespace piko {

// Told by a line reader after every block it reads, so that a long file, or one long line, can be
// stopped and can show its progress. It may raise, which ends the reading.
class ReadHook {
  public:
    virtual ~ReadHook() = default;
    // `reached` bytes of the data are in the lines read or in the line being read.
    virtual void BlockRead(std::uint64_t reached) = 0;
};

}  // namespace piko
