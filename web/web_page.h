// The browser front end: the page's canvas shows the console and its key handler feeds it keys.
//
// The page has no threads: the game runs on the browser's one thread, and when it waits for a
// key it yields to the browser (Asyncify) until the page's key handler presses one. The page's
// scripts (web/*.js) call the functions exported by web_page.cpp; this side calls back into the
// page only through the `Module.page` object the scripts set up.
#pragma once

#include <functional>

#include "console/console.h"

namespace hollowmerle {

// Plays `game` in the page, one run after another: a run starts when the page asks for it.
int RunInPage(const std::function<void(Console&)>& game);

}  // namespace hollowmerle
