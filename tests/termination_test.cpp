// The handlers of the signals that end a run.
#include "console/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace hollowmerle {
namespace {

// Whether every standard signal that can be held waits while the handler of `signal` runs.
bool HandlerHoldsEverySignal(int signal) {
  struct sigaction action = {};
  if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) return false;
  for (int other = 1; other < 32; ++other) {  // the standard signals; the C library keeps 32 and 33
    if (other != SIGKILL && other != SIGSTOP && sigismember(&action.sa_mask, other) != 1) return false;
  }
  return true;
}

// In a child process of its own, so the test binary keeps its own handlers.
TEST(TerminationDeathTest, EachHandlerRunsWithEverySignalHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        const bool full =
            HandlerHoldsEverySignal(SIGTERM) && HandlerHoldsEverySignal(SIGINT) && HandlerHoldsEverySignal(SIGHUP);
        std::_Exit(full ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The signal is noted and the descriptor turns readable.
TEST(TerminationDeathTest, ASignalIsNotedAndTold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        raise(SIGHUP);
        char byte = 0;
        const bool told = TerminationRequested() && TerminationSignal() == SIGHUP && TerminationFd() >= 0 &&
                          read(TerminationFd(), &byte, 1) == 1;
        std::_Exit(told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hollowmerle
