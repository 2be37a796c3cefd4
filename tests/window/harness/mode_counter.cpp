// Preloaded into the game: writes a line "width height fullscreen" to the file named by
// HOLLOWMERLE_MODE_LOG before each SDL_SetVideoMode, then calls SDL's own.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SetVideoMode = SDL_Surface* (*)(int, int, int, Uint32);

// SDL's own SDL_SetVideoMode, the next one after this library's.
SetVideoMode Next() {
  static const auto next = reinterpret_cast<SetVideoMode>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
  return next;
}

}  // namespace

extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (const char* path = std::getenv("HOLLOWMERLE_MODE_LOG")) {
    if (std::FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%d %d %d\n", width, height, (flags & SDL_FULLSCREEN) ? 1 : 0);
      std::fclose(log);
    }
  }
  return Next()(width, height, bpp, flags);
}
