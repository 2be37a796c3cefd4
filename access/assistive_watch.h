// Whether assistive technology is on, as the desktop's accessibility bus says (org.a11y.Status:
// IsEnabled or ScreenReaderEnabled), watched on a thread of its own that sleeps on the session
// bus and costs nothing when no bus is there.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>

namespace hollowmerle {

class AssistiveWatch {
 public:
  // Watches the session bus, if there is one, and calls `turnedOn` on the watch's thread when
  // assistive technology is on or comes on, and again each time the accessibility bus went away
  // and came back with it on.
  explicit AssistiveWatch(std::function<void()> turnedOn);
  // The watch's stack: the bus's messages and the bridge's loading need little, and the game's
  // own thread must still fit under a limit on the address space.
  static constexpr std::size_t stackSize = 512 * 1024;
  // Stops watching and joins the thread.
  ~AssistiveWatch();
  AssistiveWatch(const AssistiveWatch&) = delete;
  AssistiveWatch& operator=(const AssistiveWatch&) = delete;

 private:
  // The watch's thread: the bus's messages until the session bus goes away or the watch stops.
  void Run();

  std::function<void()> turnedOn;
  std::string address;  // the session bus's, or "" for none
  int stopFd = -1;
  pthread_t thread{};
  bool running = false;  // the thread was started
};

// The session bus's address: the environment's, or the user's bus socket where there is one; "" for none.
std::string SessionBusAddress();

}  // namespace hollowmerle
