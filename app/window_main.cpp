// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
#include <cstdio>

#include "console/termination.h"
#include "game/game.h"
#include "window/sdl_window.h"

int main() {
  hollowmerle::InstallTerminationHandlers();
  const int status = hollowmerle::RunInWindow(hollowmerle::RunGame);
  if (status == 1) std::fputs("hollowmerle: without a window, hollowmerle-term plays the game in the terminal\n", stderr);
  return status;
}
