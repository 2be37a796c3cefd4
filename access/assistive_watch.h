// Whether assistive technology is on, as the desktop's accessibility bus says (org.a11y.Status:
// IsEnabled or ScreenReaderEnabled), watched on a thread of its own that sleeps on the session
// bus and costs nothing when no bus is there.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace hollowmerle {

class AssistiveWatch {
 public:
  // Watches the session bus, if there is one, and calls `turnedOn` once, on the watch's thread,
  // when assistive technology is on or comes on; the watch then ends.
  explicit AssistiveWatch(std::function<void()> turnedOn);
  // Stops watching and joins the thread.
  ~AssistiveWatch();
  AssistiveWatch(const AssistiveWatch&) = delete;
  AssistiveWatch& operator=(const AssistiveWatch&) = delete;

 private:
  // The watch's thread: the bus's messages until it says on, goes away, or the watch stops.
  void Run();

  std::function<void()> turnedOn;
  std::string address;  // the session bus's, or "" for none
  int stopFd = -1;
  std::thread thread;
};

// The session bus's address: the environment's, or the user's bus socket where there is one; "" for none.
std::string SessionBusAddress();

}  // namespace hollowmerle
