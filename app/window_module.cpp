// The window and the game, which hollowmerle loads once its signal handlers are in place: SDL
// and X come with this module, and the dynamic loader takes tens of libraries with them.
#include "access/screen_reader_link.h"
#include "game/game.h"
#include "window/game_window.h"
#include "window/options.h"

// Plays the game in the window, for screen readers too; the exit status of RunInWindow. The
// signal handlers are the executable's, which exports them to this module.
extern "C" int HollowmerleRunInWindow(const hollowmerle::WindowOptions* options) {
  hollowmerle::ScreenReaderLink screenReaders;
  return hollowmerle::RunInWindow(hollowmerle::RunGame, *options, &screenReaders);
}
