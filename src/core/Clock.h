// A monotonic millisecond clock for elapsed times (trace lines, time-outs).
#pragma once

#include <cstdint>

namespace core {

// Milliseconds since an arbitrary fixed point; never goes backwards.
uint64_t GetTickCount();

}  // namespace core
