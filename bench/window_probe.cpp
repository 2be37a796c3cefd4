// Measures windows from outside, through the X server, the way a player meets them: what a
// waiting program costs, how long a key press takes to change the pixels, how long the first
// frame takes and how much memory the program holds. Every figure of the game comes with the
// same figure of the bare SDL program (hm_bare_window) taken in the same run.
//
//   hm_window_probe GAME BARE PRINTER [--idle-seconds S] [--keys N] [--startup-runs N]
//                   [--scaled PREFIX --game-option OPTION...] [--bus PREFIX]
//
// With --scaled, only the game is measured, started with the options given (e.g. --fullscreen or
// --scale 2): key to screen, idle at the title and at the prompt, and the presents while printing;
// every key starts with PREFIX. With --bus, the figures that a desktop's accessibility bus may
// change (bench/accessibility_bus.sh sets one up): start-up and resident memory against the bare
// program, key to screen and idle at the title and the prompt, every key starting with PREFIX.
//
// needs DISPLAY set to a server with the DAMAGE and XTEST extensions (bench/run.sh starts an
// Xvfb of its own) and writes its figures to standard output as key=value lines.
//
// The pixels are watched through a DAMAGE object on the root window, which the server notifies
// of every drawing on the screen, so a frame is seen even when it comes before the probe could
// learn which window it went to. Keys are typed through XTEST into the window that has the focus.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

using hollowmerle::test::ResidentKiB;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int windowWidth = 640, windowHeight = 400;
constexpr auto windowTimeout = std::chrono::seconds(10);

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "hm_window_probe: %s\n", why.c_str());
  std::exit(1);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value at quantile q (0 to 1) by the nearest rank.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::max(1.0, q * double(values.size()) + 0.999999));
  return values[std::min(rank, values.size()) - 1];
}

void Put(const std::string& key, double value, int decimals = 2) {
  std::printf("%s=%.*f\n", key.c_str(), decimals, value);
  std::fflush(stdout);
}

// --- What /proc tells of a process ---

struct Usage {
  double cpuSeconds = 0;     // utime + stime of the whole process
  long contextSwitches = 0;  // voluntary and involuntary, of every thread
};

Usage ReadUsage(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) Fail("cannot read /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> field;  // field[0] is the state, the third field of the line
  for (std::string f; fields >> f;) field.push_back(f);
  if (field.size() < 13) Fail("short /proc/" + std::to_string(pid) + "/stat");
  usage.cpuSeconds = double(std::stol(field[11]) + std::stol(field[12])) / double(sysconf(_SC_CLK_TCK));

  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
          usage.contextSwitches += std::stol(line.substr(line.find(':') + 1));
        }
      }
    }
    closedir(dir);
  }
  return usage;
}

// --- The programs measured ---

struct Program {
  pid_t pid = -1;
  Clock::time_point started;
  Window window = 0;  // its top-level window
  int x = 0, y = 0;   // where the window stands on the screen
  int width = windowWidth, height = windowHeight;
  Clock::time_point firstFrame;
};

Program Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Program program;
  program.started = Clock::now();
  program.pid = fork();
  if (program.pid < 0) Fail("fork failed");
  if (program.pid == 0) {
    execv(args[0], args.data());
    std::perror(args[0]);
    _exit(127);
  }
  return program;
}

void Stop(Program& program) {
  if (program.pid <= 0) return;
  kill(program.pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(program.pid, nullptr, WNOHANG) == program.pid) {
      program.pid = -1;
      return;
    }
    usleep(10000);
  }
  kill(program.pid, SIGKILL);
  waitpid(program.pid, nullptr, 0);
  program.pid = -1;
}

// --- The X server ---

class Probe {
 public:
  Probe() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) Fail("cannot open the display");
    root = DefaultRootWindow(display);
    int error, major, minor;
    if (!XDamageQueryExtension(display, &damageEvent, &error)) Fail("the server has no DAMAGE extension");
    if (!XTestQueryExtension(display, &error, &error, &major, &minor)) Fail("the server has no XTEST extension");
    XSelectInput(display, root, SubstructureNotifyMask);
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
  }
  ~Probe() { XCloseDisplay(display); }

  // Handles events until `done` is true for one of them or the deadline passes; false then.
  bool Until(Clock::time_point deadline, const std::function<bool(const XEvent&, Clock::time_point)>& done) {
    for (;;) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (done && done(event, Clock::now())) return true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }
  void Pause(std::chrono::milliseconds time) { Until(Clock::now() + time, nullptr); }

  // The damage to the screen that this event reports inside the program's window, if any.
  bool DamagesWindow(const XEvent& event, const Program& program) const {
    if (event.type != damageEvent + XDamageNotify) return false;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    return damage.area.x < program.x + program.width && damage.area.x + damage.area.width > program.x &&
           damage.area.y < program.y + program.height && damage.area.y + damage.area.height > program.y;
  }
  bool IsLastOfDamage(const XEvent& event) const { return !reinterpret_cast<const XDamageNotifyEvent&>(event).more; }

  // Starts a program and waits for its window to show more than one colour: its first frame.
  Program Start(const std::vector<std::string>& argv) {
    Program program = Spawn(argv);
    const auto deadline = program.started + windowTimeout;
    const bool mapped = Until(deadline, [&](const XEvent& event, Clock::time_point) {
      if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect) return false;
      program.window = event.xmap.window;
      return true;
    });
    if (!mapped) Fail("no window from " + argv[0]);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, program.window, &attributes);
    program.x = attributes.x;
    program.y = attributes.y;
    program.width = attributes.width;
    program.height = attributes.height;
    if (!HasContent(program)) {
      const bool drawn = Until(deadline, [&](const XEvent& event, Clock::time_point at) {
        if (!DamagesWindow(event, program) || !HasContent(program)) return false;
        program.firstFrame = at;
        return true;
      });
      if (!drawn) Fail("no frame from " + argv[0]);
    } else {
      program.firstFrame = Clock::now();
    }
    return program;
  }

  // Moves the window to another place on the screen, so windows shown together do not cover each other.
  void Move(Program& program, int x, int y) {
    XMoveWindow(display, program.window, x, y);
    XSync(display, False);
    program.x = x;
    program.y = y;
    Pause(std::chrono::milliseconds(100));
  }

  // Whether the window holds more than one colour: a first frame has come. A window at 1x is
  // read in its top rows, where the first lines stand; a larger one over its whole area, sparsely.
  bool HasContent(const Program& program) {
    const bool plain = program.width == windowWidth && program.height == windowHeight;
    XImage* image =
        XGetImage(display, root, program.x, program.y, program.width, plain ? 64 : program.height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const int step = plain ? 1 : 4;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool mixed = false;
    for (int y = 0; y < image->height && !mixed; y += step) {
      for (int x = 0; x < image->width && !mixed; x += step) mixed = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return mixed;
  }

  // A digest of the window's pixels, to tell whether typing changed the screen.
  unsigned long Digest(const Program& program) {
    XImage* image = XGetImage(display, root, program.x, program.y, program.width, program.height, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    unsigned long digest = 0;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) digest = digest * 31 + XGetPixel(image, x, y);
    }
    XDestroyImage(image);
    return digest;
  }

  void Focus(const Program& program) {
    XSetInputFocus(display, program.window, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display, None, root, 0, 0, 0, 0, program.x + program.width / 2, program.y + program.height / 2);
    XSync(display, False);
  }

  void Key(KeySym symbol, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press, CurrentTime);
    XFlush(display);
  }

  // Types keys into the program's window, one every 30 ms.
  void Type(const Program& program, const std::vector<KeySym>& keys) {
    Focus(program);
    for (const KeySym key : keys) {
      Key(key, true);
      Key(key, false);
      Pause(std::chrono::milliseconds(30));
    }
  }

  // Asks the program's window to close, as a window manager's close button does.
  void Close(const Program& program) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = program.window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, program.window, False, NoEventMask, &event);
    XFlush(display);
  }

  // Handles the events that wait, so that what comes next is new.
  void Drain() {
    XSync(display, False);
    Until(Clock::now(), nullptr);
  }

 private:
  Display* display;
  Window root;
  int damageEvent = 0;
};

// --- The figures ---

const std::vector<std::string>* gameCommand;
const std::vector<std::string>* bareCommand;

// From exec to the first frame with content, and the resident size half a second later, of each program in turn.
void MeasureStartUp(Probe& probe, int runs, const std::string& prefix = "") {
  std::map<std::string, std::vector<double>> startUp, resident;
  for (int run = 0; run < runs; ++run) {
    for (const auto& [name, command] : {std::pair{"bare", bareCommand}, std::pair{"game", gameCommand}}) {
      Program program = probe.Start(*command);
      startUp[name].push_back(Ms(program.firstFrame - program.started).count());
      probe.Pause(std::chrono::milliseconds(500));
      resident[name].push_back(double(ResidentKiB(program.pid)));
      Stop(program);
      probe.Pause(std::chrono::milliseconds(100));
    }
  }
  for (const char* name : {"game", "bare"}) {
    Put(prefix + "startup_" + name + "_ms", Median(startUp[name]));
    Put(prefix + "rss_" + name + "_kib", Median(resident[name]), 0);
  }
}

// CPU and wake-ups over `seconds` of the game at its three waits and of the two references, all at once.
void MeasureIdle(Probe& probe, double seconds) {
  struct Measured {
    std::string name;
    Program program;
    std::vector<KeySym> keys;  // what brings it to the wait measured
    Usage before;
  };
  const std::vector<std::string> spinCommand = {bareCommand->front(), "poll"};
  std::vector<Measured> measured = {
      {"title", probe.Start(*gameCommand), {}, {}},
      {"prompt", probe.Start(*gameCommand), {XK_space}, {}},
      {"help", probe.Start(*gameCommand), {XK_space, XK_h, XK_e, XK_l, XK_p, XK_Return}, {}},
      {"bare_wait", probe.Start(*bareCommand), {}, {}},
      {"bare_poll", probe.Start(spinCommand), {}, {}},
  };
  for (std::size_t i = 0; i < measured.size(); ++i) {
    auto& m = measured[i];
    probe.Move(m.program, int(i % 3) * windowWidth, int(i / 3) * windowHeight);
    if (m.keys.empty()) continue;
    const unsigned long before = probe.Digest(m.program);
    probe.Type(m.program, m.keys);
    probe.Pause(std::chrono::milliseconds(100));
    if (probe.Digest(m.program) == before) Fail("typing did not bring the game to its " + m.name);
  }
  probe.Pause(std::chrono::milliseconds(2000));
  const auto start = Clock::now();
  for (auto& m : measured) m.before = ReadUsage(m.program.pid);
  probe.Pause(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& m : measured) {
    const Usage after = ReadUsage(m.program.pid);
    Put("idle_" + m.name + "_cpu_pct", 100 * (after.cpuSeconds - m.before.cpuSeconds) / elapsed, 3);
    Put("idle_" + m.name + "_wakeups_per_s", double(after.contextSwitches - m.before.contextSwitches) / elapsed, 1);
    Put("idle_" + m.name + "_rss_kib", double(ResidentKiB(m.program.pid)), 0);
  }
  Put("idle_seconds", elapsed, 1);
  for (auto& m : measured) Stop(m.program);
}

// From an XTEST key press to the first damage in the window, over `keys` keys.
void MeasureKeyToScreen(Probe& probe, const std::string& name, const std::vector<std::string>& command, bool atPrompt,
                        int keys, const std::string& prefix = "") {
  Program program = probe.Start(command);
  probe.Focus(program);
  if (atPrompt) probe.Type(program, {XK_space});  // past the title, to the prompt
  probe.Pause(std::chrono::milliseconds(1000));

  std::vector<double> latencies;
  int missed = 0;
  for (int i = 0; i < keys; ++i) {
    const KeySym key = i % 2 ? XK_BackSpace : XK_a;  // type and take back, so the line stays short
    probe.Drain();
    const auto pressed = Clock::now();
    probe.Key(key, true);
    Clock::time_point shown;
    const bool seen = probe.Until(pressed + std::chrono::seconds(1), [&](const XEvent& event, Clock::time_point at) {
      if (!probe.DamagesWindow(event, program)) return false;
      shown = at;
      return true;
    });
    probe.Key(key, false);
    if (seen) {
      latencies.push_back(Ms(shown - pressed).count());
    } else {
      ++missed;
    }
    probe.Pause(std::chrono::milliseconds(25 + i % 7));  // more than a frame interval, as typing is
  }
  Stop(program);
  const std::string key = prefix + "key_" + name;
  Put(key + "_median_ms", Median(latencies), 3);
  Put(key + "_p99_ms", Quantile(latencies, 0.99), 3);
  Put(key + "_max_ms", latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()), 3);
  Put(key + "_keys", double(latencies.size()), 0);
  Put(key + "_missed", missed, 0);
}

// CPU and wake-ups over `seconds` of the game alone at the title and at the prompt, started with its options.
void MeasureIdleAlone(Probe& probe, const std::string& prefix, double seconds) {
  for (const auto& [name, keys] :
       {std::pair{"title", std::vector<KeySym>{}}, std::pair{"prompt", std::vector<KeySym>{XK_space}}}) {
    Program program = probe.Start(*gameCommand);
    if (!keys.empty()) {
      const unsigned long before = probe.Digest(program);
      probe.Type(program, keys);
      probe.Pause(std::chrono::milliseconds(200));
      if (probe.Digest(program) == before) Fail(std::string("typing did not bring the game to its ") + name);
    }
    probe.Pause(std::chrono::milliseconds(2000));
    const auto start = Clock::now();
    const Usage before = ReadUsage(program.pid);
    probe.Pause(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = ReadUsage(program.pid);
    Put(prefix + "idle_" + name + "_cpu_pct", 100 * (after.cpuSeconds - before.cpuSeconds) / elapsed, 3);
    Put(prefix + "idle_" + name + "_wakeups_per_s", double(after.contextSwitches - before.contextSwitches) / elapsed,
        1);
    Stop(program);
    probe.Pause(std::chrono::milliseconds(200));
  }
}

// Waits for the program to exit; the time from `sent` to the moment waitpid reports it.
Ms WaitForExit(Program& program, Clock::time_point sent) {
  const auto deadline = sent + windowTimeout;
  while (waitpid(program.pid, nullptr, WNOHANG) != program.pid) {
    if (Clock::now() > deadline) Fail("the program did not end after it was told to");
    usleep(200);
  }
  program.pid = -1;
  return Ms(Clock::now() - sent);
}

// From telling a run at the prompt to end (its window closed, Ctrl+Break, SIGTERM) to its exit,
// `runs` times each; and the bare SDL program's end when its window is closed.
void MeasureEndOfRun(Probe& probe, int runs) {
  struct Way {
    std::string name;
    const std::vector<std::string>* command;
    void (*send)(Probe&, const Program&);
  };
  const Way ways[] = {
      {"game_close", gameCommand, [](Probe& p, const Program& program) { p.Close(program); }},
      {"game_ctrl_break", gameCommand,
       [](Probe& p, const Program&) {
         p.Key(XK_Control_L, true);
         p.Key(XK_Pause, true);
         p.Key(XK_Pause, false);
         p.Key(XK_Control_L, false);
       }},
      {"game_sigterm", gameCommand, [](Probe&, const Program& program) { kill(program.pid, SIGTERM); }},
      {"bare_close", bareCommand, [](Probe& p, const Program& program) { p.Close(program); }},
  };
  for (const Way& way : ways) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      Program program = probe.Start(*way.command);
      probe.Focus(program);
      if (way.command == gameCommand) probe.Type(program, {XK_space});  // past the title, to the prompt
      probe.Pause(std::chrono::milliseconds(300));
      probe.Drain();
      const auto sent = Clock::now();
      way.send(probe, program);
      times.push_back(WaitForExit(program, sent).count());
    }
    Put("end_" + way.name + "_median_ms", Median(times), 2);
    Put("end_" + way.name + "_max_ms", *std::max_element(times.begin(), times.end()), 2);
  }
}

// The frames the screen gets while the printer prints as fast as it can.
void MeasurePresents(Probe& probe, const std::vector<std::string>& printer, double seconds,
                     const std::string& prefix = "") {
  char path[] = "/tmp/hm_print_window.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) Fail("cannot make a temporary file");
  close(fd);
  std::vector<std::string> command = {printer.front(), std::to_string(seconds), path};
  command.insert(command.end(), printer.begin() + 1, printer.end());
  Program program = probe.Start(command);
  std::vector<Clock::time_point> presents = {program.firstFrame};
  Clock::time_point lastDamage = program.firstFrame;
  int status = 0;
  bool exited = false;
  while (!exited) {
    probe.Until(Clock::now() + std::chrono::milliseconds(50), [&](const XEvent& event, Clock::time_point at) {
      // A present of several rectangles is a burst of damage, one rectangle after the other; a
      // new present begins after a pause of a quarter of a frame interval.
      if (!probe.DamagesWindow(event, program) || !probe.IsLastOfDamage(event)) return false;
      if (at - lastDamage >= std::chrono::milliseconds(4)) presents.push_back(at);
      lastDamage = at;
      return false;
    });
    exited = waitpid(program.pid, &status, WNOHANG) == program.pid;
  }
  program.pid = -1;
  double shortest = 1e9;
  for (std::size_t i = 1; i < presents.size(); ++i)
    shortest = std::min(shortest, Ms(presents[i] - presents[i - 1]).count());
  const double span = std::chrono::duration<double>(presents.back() - presents.front()).count();
  Put(prefix + "damage_presents", double(presents.size()), 0);
  Put(prefix + "damage_presents_per_s", span > 0 ? double(presents.size() - 1) / span : 0, 1);
  Put(prefix + "damage_shortest_ms", shortest, 2);
  std::ifstream report(path);
  for (std::string line; std::getline(report, line);) std::printf("%s%s\n", prefix.c_str(), line.c_str());
  std::fflush(stdout);
  unlink(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: hm_window_probe GAME BARE PRINTER [--idle-seconds S] [--keys N] [--startup-runs N]\n");
    return 2;
  }
  double idleSeconds = 30;
  int keys = 500, startUpRuns = 20;
  std::string scaledPrefix, busPrefix;
  std::vector<std::string> gameOptions;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--scaled")
      scaledPrefix = argv[i + 1];
    else if (option == "--bus")
      busPrefix = argv[i + 1];
    else if (option == "--game-option")
      gameOptions.push_back(argv[i + 1]);
    else if (option == "--idle-seconds")
      idleSeconds = std::atof(argv[i + 1]);
    else if (option == "--keys")
      keys = std::atoi(argv[i + 1]);
    else if (option == "--startup-runs")
      startUpRuns = std::atoi(argv[i + 1]);
    else
      Fail("unknown option " + option);
  }
  std::vector<std::string> game = {argv[1]}, printer = {argv[3]};
  const std::vector<std::string> bare = {argv[2], "wait"};
  game.insert(game.end(), gameOptions.begin(), gameOptions.end());
  printer.insert(printer.end(), gameOptions.begin(), gameOptions.end());
  gameCommand = &game;
  bareCommand = &bare;

  Probe probe;
  if (!scaledPrefix.empty()) {
    MeasureKeyToScreen(probe, "game", game, true, keys, scaledPrefix);
    MeasurePresents(probe, printer, 3.0, scaledPrefix);
    MeasureIdleAlone(probe, scaledPrefix, idleSeconds);
    return 0;
  }
  if (!busPrefix.empty()) {
    MeasureStartUp(probe, startUpRuns, busPrefix);
    MeasureKeyToScreen(probe, "game", game, true, keys, busPrefix);
    MeasureIdleAlone(probe, busPrefix, idleSeconds);
    return 0;
  }
  MeasureStartUp(probe, startUpRuns);
  MeasureEndOfRun(probe, startUpRuns);
  MeasureKeyToScreen(probe, "game", game, true, keys);
  MeasureKeyToScreen(probe, "bare", bare, false, keys);
  MeasurePresents(probe, printer, 3.0);
  MeasureIdle(probe, idleSeconds);
  return 0;
}
