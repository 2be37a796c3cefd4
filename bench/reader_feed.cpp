// The accessibility layer over a long run: the game played in-process for 10,000 turns with the
// window's screen-reader link beside it (the real bridge on the accessibility bus that
// bench/accessibility_bus.sh gives, with a client that listens as a screen reader does), printing
// for each 1,000 turns the text the link keeps and the CPU time of the bridge's threads.
//
// Each turn waits a millisecond after the game's, so that the bridge tells of each turn on its
// own, as it does for a player, rather than of many at once.
//
// Usage: hm_reader_feed [--turns N]   (prints NAME=VALUE lines; exits 1 when no bridge loaded)
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "access/screen_reader_link.h"
#include "game/game.h"
#include "headless/headless.h"

namespace {

using namespace hollowmerle;

// The process's threads.
std::set<int> Threads() {
  std::set<int> threads;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') threads.insert(std::atoi(entry->d_name));
    }
    closedir(tasks);
  }
  return threads;
}

// The CPU time of some threads, in milliseconds.
double CpuMilliseconds(const std::set<int>& threads) {
  double ticks = 0;
  for (const int thread : threads) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
    }
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One turn that keeps the run going: a move, a look, or a word the game does not know.
void Turn(HeadlessConsole& game, int n) {
  static const char* const commands[] = {"n", "s", "look", "xyzzy", "e", "w"};
  game.Enter(commands[n % 6]);
}

}  // namespace

int main(int argc, char** argv) {
  int turns = 10000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--turns") == 0) turns = std::atoi(argv[i + 1]);
  }
  const std::set<int> before = Threads();
  ScreenReaderLink link;
  HeadlessConsole game(RunGame);
  game.Driven().SetObserver(&link);
  link.OnActivated(true);
  for (int i = 0; i < 1000 && !link.BridgeLoaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!link.BridgeLoaded()) {
    std::fprintf(stderr, "hm_reader_feed: no bridge loaded (is a screen reader's bus there?)\n");
    return 1;
  }
  game.Press(Key::Char(' '));                                   // past the title
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the bridge joins the bus
  std::set<int> bridge;
  for (const int thread : Threads()) {
    if (!before.contains(thread)) bridge.insert(thread);
  }
  double cpu = CpuMilliseconds(bridge);
  for (int block = 1; block * 1000 <= turns; ++block) {
    for (int n = 0; n < 1000; ++n) {
      Turn(game, n);
      game.Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    game.Settle();
    // The bridge tells the bus of the last turns after the game waits: let it catch up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double now = CpuMilliseconds(bridge);
    std::printf("reader_turns_%d_bridge_cpu_ms=%.1f\n", block * 1000, now - cpu);
    std::printf("reader_turns_%d_text_bytes=%zu\n", block * 1000, link.TextBytes());
    cpu = now;
  }
  game.Driven().SetObserver(nullptr);
  return 0;
}
