// Benchmarks of the console's core without a window: drawing frames into a 640x400 buffer,
// printing lines that scroll, and the memory a long session keeps. Each figure has a reference
// beside it: the plain fill of the same pixels, the same lines printed into a bare Screen.
//
//   hm_core_bench [--figures=PATH] [Google Benchmark's options]
//
// With --figures, the median of each benchmark (in microseconds) and the counters of the
// benchmarks that run once are also written to PATH as key=value lines, for bench/run.sh.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "headless/headless.h"
#include "raster/raster.h"
#include "raster/scaler.h"

namespace hollowmerle {
namespace {

// The palette as the 32-bit window maps it.
MappedPalette Palette() { return cgaPalette; }

// A screen full of text in several colours, as a busy turn leaves it.
ConsoleView BusyView() {
  ConsoleView view;
  for (std::size_t i = 0; i < view.cells.size(); ++i) {
    view.cells[i] = {static_cast<std::uint8_t>(32 + i * 7 % 95), static_cast<std::uint8_t>(i / 80 % 16),
                     static_cast<std::uint8_t>(i / 160 % 8)};
  }
  view.cursorRow = 23;
  view.cursorColumn = 2;
  view.cursorShown = true;
  return view;
}

struct Frame {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(windowWidth) * windowHeight);
  PixelBuffer Target() { return {pixels.data(), std::size_t(windowWidth)}; }
};

// Every cell drawn anew, as after a clear or a scroll.
void FullFrame(benchmark::State& state) {
  Frame frame;
  FrameRenderer renderer(Palette());
  const ConsoleView view = BusyView();
  for (auto _ : state) {
    renderer.Invalidate();
    benchmark::DoNotOptimize(renderer.Render(view, true, frame.Target()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FullFrame)->Name("full_frame");

// The reference: filling the same 640x400 pixels with one colour.
void FullFrameFill(benchmark::State& state) {
  Frame frame;
  std::uint32_t color = 0;
  for (auto _ : state) {
    std::fill(frame.pixels.begin(), frame.pixels.end(), ++color);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FullFrameFill)->Name("full_frame_fill");

// One typed character: the renderer finds the one changed cell and draws it.
void OneCell(benchmark::State& state) {
  Frame frame;
  FrameRenderer renderer(Palette());
  ConsoleView view = BusyView();
  renderer.Render(view, true, frame.Target());
  Cell& typed = view.cells[23 * screenColumns + 2];
  for (auto _ : state) {
    typed.character = typed.character == 'A' ? 'B' : 'A';
    benchmark::DoNotOptimize(renderer.Render(view, true, frame.Target()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(OneCell)->Name("one_cell");

// The reference: filling one cell's 8x16 pixels.
void OneCellFill(benchmark::State& state) {
  Frame frame;
  std::uint32_t color = 0;
  for (auto _ : state) {
    ++color;
    std::uint32_t* line = frame.pixels.data() + std::size_t(23) * glyphHeight * windowWidth + 2 * glyphWidth;
    for (int y = 0; y < glyphHeight; ++y, line += windowWidth) std::fill_n(line, glyphWidth, color);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(OneCellFill)->Name("one_cell_fill");

// The full screen of a 3840x2160 desktop: the picture at 5x, 3200x2000 at +320+80.
constexpr int scaledWidth = 3840, scaledHeight = 2160;
const Placement scaledPlacement = PlaceInArea(scaledWidth, scaledHeight);

struct ScaledFrame {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(scaledWidth) * scaledHeight);
  SizedBuffer Target() { return {{pixels.data(), std::size_t(scaledWidth)}, scaledWidth, scaledHeight}; }
};

// The reference: each target pixel looked up in the picture by its own division.
void LookUpRect(const Frame& picture, PixelRect rect, ScaledFrame& frame) {
  int k = scaledPlacement.scale;
  benchmark::DoNotOptimize(k);  // the scale is known only at run time, as in the window
  for (int y = scaledPlacement.y + rect.y * k; y < scaledPlacement.y + (rect.y + rect.height) * k; ++y) {
    std::uint32_t* line = frame.pixels.data() + std::size_t(y) * scaledWidth;
    for (int x = scaledPlacement.x + rect.x * k; x < scaledPlacement.x + (rect.x + rect.width) * k; ++x) {
      line[x] = picture.pixels[std::size_t((y - scaledPlacement.y) / k) * windowWidth + (x - scaledPlacement.x) / k];
    }
  }
}

// Every cell drawn anew and the whole picture scaled to 5x.
void ScaledFullFrame(benchmark::State& state) {
  Frame picture;
  ScaledFrame frame;
  FrameRenderer renderer(Palette());
  const ConsoleView view = BusyView();
  for (auto _ : state) {
    renderer.Invalidate();
    renderer.Render(view, true, picture.Target());
    benchmark::DoNotOptimize(
        ScaleRect(picture.Target(), {0, 0, windowWidth, windowHeight}, scaledPlacement, frame.Target()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ScaledFullFrame)->Name("scaled_frame");

// The reference: the same frame, scaled by a lookup per pixel.
void ScaledFullFrameLookup(benchmark::State& state) {
  Frame picture;
  ScaledFrame frame;
  FrameRenderer renderer(Palette());
  const ConsoleView view = BusyView();
  for (auto _ : state) {
    renderer.Invalidate();
    renderer.Render(view, true, picture.Target());
    LookUpRect(picture, {0, 0, windowWidth, windowHeight}, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ScaledFullFrameLookup)->Name("scaled_frame_lookup");

// One typed character at 5x: the changed cell is found, drawn, and only its block scaled.
void ScaledOneCell(benchmark::State& state) {
  Frame picture;
  ScaledFrame frame;
  FrameRenderer renderer(Palette());
  ConsoleView view = BusyView();
  renderer.Render(view, true, picture.Target());
  Cell& typed = view.cells[23 * screenColumns + 2];
  for (auto _ : state) {
    typed.character = typed.character == 'A' ? 'B' : 'A';
    RowSpans spans{};
    renderer.Render(view, true, picture.Target(), &spans);
    const ChangedRects changed = CellRects(spans);
    for (int i = 0; i < changed.count; ++i) {
      benchmark::DoNotOptimize(ScaleRect(picture.Target(), changed.rects[i], scaledPlacement, frame.Target()));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ScaledOneCell)->Name("scaled_cell");

// The reference: the same cell, scaled by a lookup per pixel.
void ScaledOneCellLookup(benchmark::State& state) {
  Frame picture;
  ScaledFrame frame;
  FrameRenderer renderer(Palette());
  ConsoleView view = BusyView();
  renderer.Render(view, true, picture.Target());
  Cell& typed = view.cells[23 * screenColumns + 2];
  for (auto _ : state) {
    typed.character = typed.character == 'A' ? 'B' : 'A';
    renderer.Render(view, true, picture.Target());
    LookUpRect(picture, {2 * glyphWidth, 23 * glyphHeight, glyphWidth, glyphHeight}, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ScaledOneCellLookup)->Name("scaled_cell_lookup");

constexpr int printedLines = 10000;

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < printedLines; ++i) {
    lines.push_back("Line " + std::to_string(i) + " of a listing that scrolls by faster than anyone reads it");
  }
  return lines;
}

// 10,000 lines printed through the console, each scrolling the screen.
void PrintLines(benchmark::State& state) {
  const auto lines = Lines();
  Console console;
  for (auto _ : state) {
    for (const auto& line : lines) console.PrintText(line, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PrintLines)->Name("print_10000_lines")->Unit(benchmark::kMillisecond);

// The reference: the same lines into a bare Screen, with no lock and no wake-up.
void PrintLinesScreen(benchmark::State& state) {
  const auto lines = Lines();
  Screen screen;
  for (auto _ : state) {
    for (const auto& line : lines) screen.Print(line, true);
    benchmark::DoNotOptimize(screen.CellsView().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PrintLinesScreen)->Name("print_10000_lines_screen")->Unit(benchmark::kMillisecond);

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string field;
  long value = 0;
  while (status >> field) {
    if (field == "VmRSS:") {
      status >> value;
      break;
    }
  }
  return value;
}

// One round of commands that keeps the run going: walks north and back, looks, reads the help,
// takes the lantern and types things the game does not know.
void PlayRound(HeadlessConsole& game, int& commands) {
  const auto command = [&](std::string_view line, bool keyAfter = false) {
    game.Enter(line);
    if (keyAfter) game.Press(Key::Char(' '));
    ++commands;
  };
  for (int i = 0; i < 9; ++i) command("n");
  command("LOOK", true);
  command("help", true);
  command("E");
  command("w");
  command("WEST");
  command("east");
  for (int i = 0; i < 9; ++i) command("  SOUTH  ");
  command("take lantern", true);
  command("xyzzy");
  command("");
}

// A session of 10,000 commands: the resident size and the heap in use before and after.
void Session(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessConsole game(RunGame);
    game.Press(Key::Char(' '));  // past the title
    int commands = 0;
    PlayRound(game, commands);  // every screen once, so the memory a run needs is in use
    game.Settle();
    const long rssBefore = ResidentKiB();
    const auto heapBefore = mallinfo2().uordblks;
    commands = 0;
    while (commands < 10000) PlayRound(game, commands);
    game.Settle();
    const long rssAfter = ResidentKiB();
    const auto heapAfter = mallinfo2().uordblks;
    state.counters["commands"] = commands;
    state.counters["rss_before_kib"] = static_cast<double>(rssBefore);
    state.counters["rss_after_kib"] = static_cast<double>(rssAfter);
    state.counters["heap_before_b"] = static_cast<double>(heapBefore);
    state.counters["heap_after_b"] = static_cast<double>(heapAfter);
  }
}
BENCHMARK(Session)->Name("session_10000_commands")->Iterations(1)->Unit(benchmark::kMillisecond);

// Shows the runs as usual and keeps the figures that bench/run.sh tabulates.
class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  explicit FiguresReporter(std::FILE* figures) : figures(figures) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const double microseconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      std::fprintf(figures, "%s_us=%.3f\n", name.c_str(), microseconds);
      if (!single) continue;
      for (const auto& [counter, value] : run.counters) {
        std::fprintf(figures, "%s_%s=%.0f\n", name.c_str(), counter.c_str(), value.value);
      }
    }
    std::fflush(figures);
  }

 private:
  std::FILE* figures;
};

}  // namespace
}  // namespace hollowmerle

int main(int argc, char** argv) {
  std::FILE* figures = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--figures=", 10) == 0) {
      figures = std::fopen(argv[i] + 10, "w");
      if (figures == nullptr) {
        std::perror(argv[i] + 10);
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (figures != nullptr) {
    hollowmerle::FiguresReporter reporter(figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fclose(figures);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
