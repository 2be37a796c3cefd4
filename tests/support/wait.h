// The tests' one way of waiting for a state that no event announces: look, pause, look again.
#pragma once

#include <chrono>
#include <functional>

namespace hollowmerle::test {

// Looks at `condition` every `interval` until it holds; false when `timeout` passed first. Only
// the test looks this often: the program never waits for it.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5));

}  // namespace hollowmerle::test
