// Monotonic millisecond clock.
#include "core/Clock.h"

#include <chrono>

namespace core {

uint64_t GetTickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace core
