// A key waiter that gives up after the wait it is given, as a console that polls would: PollKey
// then returns "" on an empty queue. Only for the tests of the queue itself, which take every
// key there is and stop at the first empty poll; the console's own waiter sleeps until a key.
#pragma once

#include <condition_variable>

#include "console/console.h"

namespace hollowmerle {

class PollingWaiter final : public KeyWaiter {
 public:
  void Wait(Lock& lock, std::chrono::milliseconds timeout) override {
    if (timeout == Console::forever) {
      woken.wait(lock);
    } else {
      woken.wait_for(lock, timeout);
    }
  }
  void Notify() override { woken.notify_all(); }

 private:
  std::condition_variable woken;
};

}  // namespace hollowmerle
