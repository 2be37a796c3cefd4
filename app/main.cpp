// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
#include "console/sdl_window.h"
#include "game/game.h"

int main() { return hollowmerle::RunInWindow(hollowmerle::RunGame); }
