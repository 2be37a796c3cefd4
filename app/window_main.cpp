// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
#include "console/termination.h"
#include "game/game.h"
#include "window/sdl_window.h"

int main() {
  hollowmerle::InstallTerminationHandlers();
  return hollowmerle::RunInWindow(hollowmerle::RunGame);
}
