// The handlers of the signals that end a run, and of the signals a front end catches, on one pipe.
#include "console/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace hollowmerle {
namespace {

// What the signal pipe holds: the number of each signal caught, in order.
std::string SignalsTold() {
  std::string told;
  char bytes[64];
  for (ssize_t n; (n = read(SignalFd(), bytes, sizeof bytes)) > 0;) told.append(bytes, static_cast<std::size_t>(n));
  return told;
}

// The bytes the pipe holds for SIGWINCH, SIGHUP, SIGTERM and SIGWINCH.
std::string SignalBytes() { return {char(SIGWINCH), char(SIGHUP), char(SIGTERM), char(SIGWINCH)}; }

// In a child process of its own, so the test binary keeps its own handlers.
TEST(TerminationDeathTest, ASignalIsNotedAndTold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        raise(SIGHUP);
        const bool told = TerminationRequested() && TerminationSignal() == SIGHUP && SignalsTold() == "\x01";
        std::_Exit(told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A front end's own signal is told on the same pipe and ends nothing; the first signal that ends the run is the one
// noted.
TEST(TerminationDeathTest, EveryCaughtSignalIsToldOnTheOnePipeInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        CatchSignal(SIGWINCH);
        raise(SIGWINCH);
        const bool notEnded = !TerminationRequested();
        raise(SIGHUP);
        raise(SIGTERM);
        raise(SIGWINCH);
        const std::string expected = SignalBytes();
        const bool told = notEnded && TerminationSignal() == SIGHUP && TimesCaught(SIGWINCH) == 2 &&
                          TimesCaught(SIGTERM) == 1 && SignalsTold() == expected;
        std::_Exit(told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hollowmerle
