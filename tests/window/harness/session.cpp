/*
 * Drives one game process on its own X server: the constructor brings up the display, an optional
 * keyboard layout and window manager, then starts the game and finds its window. Input goes out
 * through xdotool or this process's X connection. Output comes back as xwd dumps, decoded into
 * cells and polled until a condition holds or time runs out. The reads share the cached `window`
 * and `canvas` ids, which Window() refreshes when the cached window is no longer viewable.
 * HeldThreads works apart from that, stopping the game's other threads through ptrace.
 */
#include "harness/session.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/wait.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Between two reads of the window; each read is an xwd run of a few milliseconds.
constexpr auto pollInterval = 10ms;
// xdotool's pause between keys, in milliseconds.
constexpr const char* typingDelay = "4";

// The 0x form that xdotool and xwd take as a window id: 255 becomes "0xff".
std::string Hex(XWindow window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
  return text;
}

// Throws unless the tool exited with code 0, so death by a signal counts as a failure too. The
// message carries the tool's own error output.
void Check(const CommandResult& result, std::string_view what) {
  if (!result.status.Exited() || result.status.Code() != 0) {
    throw std::runtime_error(std::string(what) + " failed: " + result.status.Describe() + " " + result.errors);
  }
}

}  // namespace

std::string GameProgram() { return HOLLOWMERLE_EXECUTABLE; }
std::string BareWindowProgram() { return BARE_WINDOW_EXECUTABLE; }

GameSession::GameSession(std::string layout, int depth)
    : GameSession(SessionOptions::On({1024, 768, depth}).WithLayout(std::move(layout))) {}

// `options` is declared before `display`, so its screen is already set when the display is built
// from it. The layout, the window manager and `beforeGame` all come before StartGame, so the game
// meets them in place from its first request.
GameSession::GameSession(SessionOptions o) : options(std::move(o)), display(options.screen) {
  if (!options.layout.empty()) {
    Check(RunXTool({SETXKBMAP_PROGRAM, "-display", display.Name(), options.layout}, display.Environment()),
          "setxkbmap " + options.layout);
  }
  if (options.windowManager) {
    windowManager = std::make_unique<ChildProcess>(
        Launch{.argv = {OPENBOX_PROGRAM, "--sm-disable"}, .environment = display.Environment(), .quiet = true});
    // openbox takes its selection before it manages windows; a window mapped in between stays unmanaged,
    // and SDL 1.2 would wait for it forever. A probe window it puts in a frame shows that it manages.
    WaitForState("the window manager", [&] { return WindowManagerRuns(display.Connection()); });
    // The lambda below captures `probe` by reference, so the call after the wait destroys the
    // latest probe rather than the first.
    XWindow probe = CreateProbeWindow(display.Connection());
    auto probeMapped = Clock::now();
    WaitForState("the window manager to frame a window", [&] {
      if (ParentOf(display.Connection(), probe) != RootOf(display.Connection())) return true;
      if (Clock::now() - probeMapped > 200ms) {  // mapped too early to be seen: a new one
        DestroyWindow(display.Connection(), probe);
        probe = CreateProbeWindow(display.Connection());
        probeMapped = Clock::now();
      }
      return false;
    });
    DestroyWindow(display.Connection(), probe);
  }
  if (options.beforeGame) options.beforeGame(display);
  StartGame();
}

// `display` is a member, so it goes only after this body has ended both children that are
// connected to it.
GameSession::~GameSession() {
  game.reset();  // the game goes before its window manager and its X server
  windowManager.reset();
  if (gameErrors >= 0) close(gameErrors);
}

void GameSession::StartGame() { StartGame(options.arguments); }

// `arguments` takes the place of options.arguments for this run and is not added to it; the
// environment options apply to every run.
void GameSession::StartGame(const std::vector<std::string>& arguments) {
  if (game && game->Running()) throw std::logic_error("the game still runs");
  if (gameErrors >= 0) close(gameErrors);
  int fds[2];
  // With O_CLOEXEC neither end leaks into the xdotool and xwd children started later; a stray copy
  // of the writing end would keep the pipe from ever reaching its end.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  gameErrors = fds[0];
  std::vector<std::string> argv{HOLLOWMERLE_EXECUTABLE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = display.Environment();
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  if (!options.sdlLibraryDir.empty()) environment.push_back("LD_LIBRARY_PATH=" + options.sdlLibraryDir);
  game = std::make_unique<ChildProcess>(Launch{.argv = argv, .environment = environment, .errors = fds[1]});
  // The parent must drop its writing end, or ReadAll in ErrorOutput would wait for an end that
  // never comes.
  close(fds[1]);
  const auto deadline = Clock::now() + screenTimeout;
  // SDL 2 may open a window and replace it at once (on a 16-bit server, for another visual): a
  // window that goes before it takes the focus is looked for again.
  for (;;) {
    if (const auto found = FindWindowOf(display.Connection(), game->Pid())) {
      window = *found;
      if (!options.focus) break;
      const CommandResult focused =
          RunXTool({XDOTOOL_PROGRAM, "windowfocus", "--sync", Hex(window)}, display.Environment());
      if (focused.status.Exited() && focused.status.Code() == 0) break;
      // Past the deadline this throws with xdotool's own error. Before it, a failed focus falls
      // through to the exit check and the search starts over.
      if (Clock::now() > deadline) Check(focused, "xdotool windowfocus");
    }
    // A game that dies early is reported at once with its status, not after the whole timeout.
    if (const auto status = game->WaitForExit(0ms)) {
      throw std::runtime_error("the game ended before it showed a window: " + status->Describe());
    }
    if (Clock::now() > deadline) throw std::runtime_error("the game's window did not appear");
    std::this_thread::sleep_for(pollInterval);
  }
  const auto child = FirstChildOf(display.Connection(), window);
  // Without a child window, `canvas` equals `window`; FullScreen tells the one-window case by
  // that.
  canvas = child ? *child : window;
}

void GameSession::Focus(XWindow target) const {
  Check(RunXTool({XDOTOOL_PROGRAM, "windowfocus", "--sync", Hex(target)}, display.Environment()),
        "xdotool windowfocus");
}

// Const, yet it may update the mutable `window` and `canvas`. The search runs only while the game
// lives and the cached window is not viewable; if it finds nothing, the old id is returned and a
// later call tries again.
XWindow GameSession::Window() const {
  if (!game || !game->Running() || display.Connection() == nullptr || FactsOf(display.Connection(), window).viewable) {
    return window;
  }
  if (const auto found = FindWindowOf(display.Connection(), game->Pid())) {
    window = *found;
    const auto child = FirstChildOf(display.Connection(), window);
    canvas = child ? *child : window;
  }
  return window;
}

bool GameSession::FullScreen() const {
  Window();  // the window of now
  const ScreenGeometry& screen = display.Geometry();
  const auto wholeScreen = [&](const WindowFacts& facts) {
    return facts.viewable && facts.x == 0 && facts.y == 0 && facts.width == screen.width &&
           facts.height == screen.height;
  };
  if (wholeScreen(FactsOf(display.Connection(), window))) return true;
  if (canvas == window) return false;  // one window, as SDL 2 makes it
  // With a separate drawing window, its parent tells the mode: still `window` means windowed,
  // while another parent counts only if it is viewable, at 0,0 and as large as the screen.
  const XWindow parent = ParentOf(display.Connection(), canvas);
  if (parent == 0 || parent == window) return false;
  return wholeScreen(FactsOf(display.Connection(), parent));
}

Capture GameSession::Grab() const {
  const CommandResult result = RunXTool({XWD_PROGRAM, "-silent", "-id", Hex(Window())}, display.Environment());
  Check(result, "xwd");
  return ParseXwd(result.output);
}

Capture GameSession::GrabScreen() const {
  const CommandResult result = RunXTool({XWD_PROGRAM, "-silent", "-root"}, display.Environment());
  Check(result, "xwd -root");
  return ParseXwd(result.output);
}

SeenScreen GameSession::WaitUntil(std::string_view what, const std::function<bool(const SeenScreen&)>& done,
                                  std::chrono::milliseconds timeout) const {
  return Poll(
      what, done, [](const SeenScreen&) { return std::string(); }, timeout);
}

SeenScreen GameSession::WaitForRows(std::string_view what, const Rows& expected) const {
  return Poll(
      what, [&](const SeenScreen& screen) { return Shows(screen, expected); },
      [&](const SeenScreen& screen) { return Difference(screen, expected); }, screenTimeout);
}

// A read that throws std::runtime_error, as when xwd fails on a window just replaced, counts as
// "not yet" and its text is kept as the last result. `explain` runs only on screens that `done`
// turned down. Other exception types pass through.
SeenScreen GameSession::Poll(std::string_view what, const std::function<bool(const SeenScreen&)>& done,
                             const std::function<std::string(const SeenScreen&)>& explain,
                             std::chrono::milliseconds timeout) const {
  std::string last = "(the window could not be read)";
  std::optional<SeenScreen> seen;
  const bool shown = PollUntil(
      [&] {
        try {
          seen.emplace(Look());
          if (done(*seen)) return true;
          last = explain(*seen) + "the window shows:\n" + seen->Dump();
        } catch (const std::runtime_error& error) {
          last = error.what();
        }
        return false;
      },
      timeout, pollInterval);
  if (!shown) throw std::runtime_error("timed out waiting for " + std::string(what) + " (" + State() + "):\n" + last);
  // `seen` is set here, since `done` can only have returned true after a successful read.
  return *seen;
}

// Unlike Poll, nothing here catches what `done` throws.
void GameSession::WaitForState(std::string_view what, const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) const {
  if (!PollUntil(done, timeout, pollInterval)) throw std::runtime_error("timed out waiting for " + std::string(what));
}

void GameSession::Keys(const std::vector<std::string>& chords) const {
  std::vector<std::string> argv = {XDOTOOL_PROGRAM, "key", "--delay", typingDelay};
  argv.insert(argv.end(), chords.begin(), chords.end());
  // The keys have reached the server when xdotool ends: it syncs on closing its connection.
  Check(RunXTool(argv, display.Environment()), "xdotool key");
}

// Splits at newlines: "look\nhelp" types "look", presses Return, then types "help". Empty text
// sends nothing.
void GameSession::Type(std::string_view text) const {
  for (std::size_t at = 0; at < text.size();) {
    // xdotool types a newline as Linefeed, which is no Enter; each one is sent as the Return key.
    if (text[at] == '\n') {
      Keys({"Return"});
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find('\n', at), text.size());
    Check(RunXTool({XDOTOOL_PROGRAM, "type", "--delay", typingDelay, std::string(text.substr(at, end - at))},
                   display.Environment()),
          "xdotool type");
    at = end;
  }
}

void GameSession::Press(const std::vector<unsigned long>& keysyms) const { PressChord(display.Connection(), keysyms); }

void GameSession::ToggleFullScreen(bool expectFullScreen) const {
  Keys({"alt+Return"});
  WaitForState(expectFullScreen ? "the full screen" : "the window", [&] { return FullScreen() == expectFullScreen; });
}

// Takes a fresh read of the window for the cursor. A failed read is swallowed, so that it cannot
// hide the failure being reported.
std::string GameSession::State() const {
  int row = 0, column = 0;
  std::string cursor = "not lit in the last read";
  try {
    if (Look().CursorAt(row, column)) cursor = "at row " + std::to_string(row) + " column " + std::to_string(column);
  } catch (const std::runtime_error&) {
  }
  return "game " + std::string(game->Running() ? "running" : "ended") + ", window " + Hex(window) +
         ", keyboard focus " + Hex(FocusOf(display.Connection())) + ", cursor " + cursor;
}

// The main thread's id equals the process id, hence the pid passed twice. The second argument of
// poll is its number of descriptors, and three of them mark the window's own wait.
bool GameSession::WindowAsleep() const {
  const auto call = BlockedCallOf(game->Pid(), game->Pid());
  // Xlib waits for the server's replies in poll too, but on its one connection.
  return call && call->number == SYS_poll && call->second == 3;
}

bool GameSession::WindowIdle() const {
  // The cast keeps the low 32 bits, so -1 becomes 4294967295 and passes, as does 1000, while 999
  // does not.
  const auto call = BlockedCallOf(game->Pid(), game->Pid());
  // The timeout is an int: -1 (none) reads as a large number.
  return call && call->number == SYS_poll && call->second == 3 && static_cast<unsigned>(call->third) >= 1000;
}

std::optional<ExitStatus> GameSession::WaitForExit(std::chrono::milliseconds timeout) {
  return game->WaitForExit(timeout);
}

// Reading drains the pipe, so a second call for the same run returns nothing.
std::string GameSession::ErrorOutput() {
  if (game->Running()) throw std::logic_error("the game still runs");
  return ReadAll(gameErrors);
}

// A throwing constructor never reaches the destructor, so each failure path calls Release itself
// to let go of the threads already seized.
HeldThreads::HeldThreads(pid_t pid) {
  for (pid_t thread : ThreadsOf(pid)) {
    if (thread == pid) continue;
    if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) {
      // Taken before Release, whose ptrace calls may change errno.
      const std::string reason = std::strerror(errno);
      Release();
      throw TracingRefused("cannot trace the game's thread: " + reason);
    }
    // Listed as soon as it is seized, so that Release also detaches it if stopping it fails.
    threads.push_back(thread);
    int status = 0;
    // PTRACE_SEIZE leaves the thread running; PTRACE_INTERRUPT asks for the stop and waitpid
    // confirms it. __WALL is needed because waitpid by default ignores threads made by clone.
    if (ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 || waitpid(thread, &status, __WALL) != thread ||
        !WIFSTOPPED(status)) {
      Release();
      throw std::runtime_error("cannot stop the game's thread");
    }
  }
}

HeldThreads::~HeldThreads() { Release(); }

// Detaching lets a stopped thread run on. The list is emptied, so a second call, such as the
// destructor's after an explicit one, does nothing.
void HeldThreads::Release() {
  for (pid_t thread : threads) ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
  threads.clear();
}

// Waiting for the title first keeps the key from being sent before the game shows the screen it is
// meant for.
void ReachPrompt(GameSession& session, const std::string& key) {
  session.WaitForRows("the title", TitleRows());
  session.Keys({key});
  session.WaitForRows("the first turn", TurnRows(1));
}

}  // namespace hollowmerle::e2e
