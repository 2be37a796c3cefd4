// Hollowmerle Cave in a browser: the game on the page's canvas, one run after another.
#include "game/game.h"
#include "web/web_page.h"

int main() { return hollowmerle::RunInPage(hollowmerle::RunGame); }
