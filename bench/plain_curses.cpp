// The reference for the full-screen mode: a plain ncursesw program that shows a prompt and
// echoes each key, as little as a curses program can do. It waits in getch().
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  mvaddstr(10, 0, "> ");
  refresh();
  for (;;) {
    const int c = getch();
    if (c == 3 || c == ERR) break;
    if (c == 127 || c == KEY_BACKSPACE || c == 8) {
      int y, x;
      getyx(stdscr, y, x);
      if (x > 2) mvaddch(y, x - 1, ' '), move(y, x - 1);
    } else if (c >= 32 && c < 127) {
      addch(static_cast<chtype>(c));
    }
    refresh();
  }
  endwin();
  return 0;
}
