/*
 * Polls a condition against a deadline on the steady clock, looking before it checks the time, so
 * even a zero timeout gets one look.
 */
#include "tests/support/wait.h"

#include <thread>

namespace hollowmerle::test {

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace hollowmerle::test
