// Prints lines as fast as the console takes them while the real window shows them, and counts
// the frames the window presents meanwhile: they must coalesce to at most one a frame interval.
//
//   hm_print_window SECONDS OUTPUT [the game's options: --scale N, --fullscreen]
//
// plays, through RunInWindow, a game that prints lines for SECONDS and ends, then writes key=value
// lines to OUTPUT: the presents, their rate, the shortest time between two, and the time 10,000
// printed lines took with the window drawing them. A present is a call of SDL_UpdateRect or
// SDL_UpdateRects, which this program defines over SDL's own to note the time of each call
// before passing it on.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/game_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int linesPerBatch = 10000;

std::vector<Clock::time_point> presents;  // only the window's thread presents
bool inUpdateRect = false;                // SDL's SDL_UpdateRect passes its rectangle on to SDL_UpdateRects

}  // namespace

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  using UpdateRect = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
  static const auto sdlUpdateRect = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
  presents.push_back(Clock::now());
  inUpdateRect = true;
  sdlUpdateRect(screen, x, y, w, h);
  inUpdateRect = false;
}

extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  using UpdateRects = void (*)(SDL_Surface*, int, SDL_Rect*);
  static const auto sdlUpdateRects = reinterpret_cast<UpdateRects>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
  if (!inUpdateRect) presents.push_back(Clock::now());
  sdlUpdateRects(screen, count, rects);
}

int main(int argc, char** argv) {
  const std::vector<std::string_view> options(argv + std::min(argc, 3), argv + argc);
  const auto parsed = hollowmerle::ParseWindowOptions(options);
  if (argc < 3 || parsed.action != hollowmerle::ParsedCommandLine::Action::run) {
    std::fprintf(stderr, "usage: hm_print_window SECONDS OUTPUT [--scale N] [--fullscreen]\n");
    return 2;
  }
  const auto printFor = std::chrono::duration<double>(std::atof(argv[1]));

  std::vector<double> batchMs;  // written by the game's thread, read once the run is over
  long lines = 0;
  Clock::time_point printStart, printEnd;
  const int status = hollowmerle::RunInWindow(
      [&](hollowmerle::Console& c) {
        c.ClearScreen();
        char text[80] = "Line ";
        printStart = Clock::now();
        while (Clock::now() - printStart < printFor) {
          const auto batchStart = Clock::now();
          for (int i = 0; i < linesPerBatch; ++i, ++lines) {
            const auto end = std::to_chars(text + 5, text + 20, lines).ptr;
            const std::string_view tail = " of a listing that scrolls by faster than anyone reads it";
            const auto length = static_cast<std::size_t>(std::copy(tail.begin(), tail.end(), end) - text);
            c.PrintText(std::string_view(text, length), true);
          }
          batchMs.push_back(Ms(Clock::now() - batchStart).count());
        }
        printEnd = Clock::now();
      },
      parsed.options);
  if (status != 0) return status;

  // Only the frames presented while the lines were being printed count.
  std::vector<Clock::time_point> during;
  for (const auto t : presents) {
    if (t >= printStart && t <= printEnd) during.push_back(t);
  }
  double shortest = 0;
  if (during.size() > 1) {
    shortest = 1e9;
    for (std::size_t i = 1; i < during.size(); ++i)
      shortest = std::min(shortest, Ms(during[i] - during[i - 1]).count());
  }
  const double seconds = std::chrono::duration<double>(printEnd - printStart).count();
  std::sort(batchMs.begin(), batchMs.end());

  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "print_window_lines=%ld\n", lines);
  std::fprintf(out, "print_window_seconds=%.3f\n", seconds);
  std::fprintf(out, "print_window_lines_per_s=%.0f\n", lines / seconds);
  std::fprintf(out, "print_window_batch_ms=%.3f\n", batchMs.empty() ? 0.0 : batchMs[batchMs.size() / 2]);
  std::fprintf(out, "print_window_presents=%zu\n", during.size());
  std::fprintf(out, "print_window_presents_per_s=%.1f\n", during.size() / seconds);
  std::fprintf(out, "print_window_shortest_ms=%.2f\n", shortest);
  std::fprintf(out, "frame_interval_ms=%lld\n", static_cast<long long>(hollowmerle::GameWindow::frameInterval.count()));
  std::fclose(out);
  return 0;
}
