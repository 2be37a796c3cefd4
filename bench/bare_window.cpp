// The reference the window is measured against: the least an SDL 1.2 program does to show a
// 640x400 window and answer keys. It draws a frame at start and fills the whole window with
// the other of two colours on every key press.
//
//   hm_bare_window wait          sleeps in SDL_WaitEvent, which polls the events every 10 ms
//   hm_bare_window poll          spins on SDL_PollEvent and never sleeps
//   hm_bare_window wait repeat   also repeats held keys as the game does (SDL's default delay and
//                                interval), and prints "key presses: N" when it is closed
//   hm_bare_window wait count    only prints "key presses: N" when it is closed
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

void DrawFrame(SDL_Surface* surface, bool second) {
  SDL_FillRect(surface, nullptr,
               second ? SDL_MapRGB(surface->format, 0, 0, 0xAA) : SDL_MapRGB(surface->format, 0, 0xAA, 0));
  // A bar where the first line of text would stand, so the frame is not one colour.
  SDL_Rect bar = {8, 16, 256, 16};
  SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF));
  SDL_UpdateRect(surface, 0, 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool spin = argc > 1 && std::strcmp(argv[1], "poll") == 0;
  const bool repeat = argc > 2 && std::strcmp(argv[2], "repeat") == 0;
  const bool count = repeat || (argc > 2 && std::strcmp(argv[2], "count") == 0);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "hm_bare_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_WM_SetCaption("bare", "bare");
  SDL_Surface* surface = SDL_SetVideoMode(640, 400, 32, SDL_SWSURFACE);
  if (surface == nullptr) {
    std::fprintf(stderr, "hm_bare_window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  if (repeat) SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
  long presses = 0;
  bool second = false;
  DrawFrame(surface, second);
  for (;;) {
    SDL_Event event;
    if (spin) {
      if (!SDL_PollEvent(&event)) continue;
    } else if (!SDL_WaitEvent(&event)) {
      break;
    }
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_KEYDOWN) {
      ++presses;
      second = !second;
      DrawFrame(surface, second);
    }
  }
  SDL_Quit();
  if (count) std::printf("key presses: %ld\n", presses);
  return 0;
}
