#include "window/game_window.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "window/x11_desktop.h"
#include "window/x_connection.h"
#include "window/x_display_check.h"

namespace hollowmerle {

GameWindow::SdlVideo::~SdlVideo() {
  if (quit) SDL_Quit();
}

std::unique_ptr<GameWindow> GameWindow::Open(Console& console, std::string& error, const WindowOptions& options) {
  // Without a display SDL would fall back to drivers that draw in the terminal or on the
  // framebuffer, and some of those end the process when they fail. The game wants a window:
  // X11 unless the player chose another driver (an empty choice is none).
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || *driver == '\0') setenv("SDL_VIDEODRIVER", "x11", 1);
  // On 16-bit displays SDL prefers a DirectColor visual, whose colour ramps come out wrong;
  // TrueColor shows the palette exactly.
  setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
  // The window's class, which SDL names after the executable unless told; the player's choice stands.
  setenv("SDL_VIDEO_X11_WMCLASS", "hollowmerle", 0);
  // Classic SDL 1.2 reports Caps Lock and Num Lock as toggles (a press when the lock goes on, a
  // release when it goes off), so a listener beside the window that uses Caps Lock as a modifier
  // sees it only every other time: as keys, each press and release comes. The letters typed
  // come out the same, since their characters come from the server's own idea of the lock.
  setenv("SDL_DISABLE_LOCK_KEYS", "1", 0);
  const bool x11 = std::strcmp(std::getenv("SDL_VIDEODRIVER"), "x11") == 0;
  VideoMode video;
  if (x11) {
    const auto checked = CheckX11Display(error);
    if (!checked) return nullptr;
    video = *checked;
    XConnection::NoteErrors();
  }
  // SDL makes its own connections; a busy server may turn one away, so it gets the same patience.
  const auto deadline = Clock::now() + connectPatience;
  while (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
    if (!x11 || Clock::now() + connectPause > deadline) {
      error = x11 ? std::string("cannot connect to the display '") + std::getenv("DISPLAY") + "'" : SDL_GetError();
      return nullptr;
    }
    std::this_thread::sleep_for(connectPause);
  }
  SDL_WM_SetCaption("Untitled", "Untitled");
  auto events = std::make_unique<EventQueue>();
  // Classic SDL 1.2 has its connection to the display from SDL_Init on, and throws away events in
  // the first mode change too: a close request sent as the window appears is kept.
  auto display = std::make_unique<XDisplay>();
  // The desktop's own size, before a mode is set: full screen opens at it, so the monitor's mode never changes.
  ScreenMode::Desktop desktop;
  if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) desktop = {info->current_w, info->current_h};
  const int scale =
      options.scale > 0 ? options.scale : ScaleThatFits(display->DesktopScale(), desktop.width, desktop.height);
  const int width = windowWidth * scale, height = windowHeight * scale;
  const bool startFull = options.fullScreen && desktop.width > 0 && desktop.height > 0;
  SDL_Surface* surface = startFull ? ScreenMode::SetVideoMode(*display, *events, desktop.width, desktop.height,
                                                              video.bitsPerPixel, video.flags | SDL_FULLSCREEN)
                                   : ScreenMode::SetVideoMode(*display, *events, width, height, video.bitsPerPixel,
                                                              video.flags | SDL_RESIZABLE);
  if (surface == nullptr) {
    error = SDL_GetError();
    display.reset();
    SDL_Quit();
    return nullptr;
  }
  ScreenMode::SetConsolePalette(surface);
  // The compatibility layer tells of its connection once a window is open.
  display->Refresh();
  if (startFull) display->PlaceFullScreenWithoutWindowManager();
  SDL_EnableUNICODE(1);
  // The window repeats a held key itself, counting from the moment it went down; SDL's repeat
  // makes one key a read and starts its count again at each read, so it falls behind.
  SDL_EnableKeyRepeat(0, 0);
  const ScreenMode mode(*display, *events, surface, video.bitsPerPixel, video.flags, desktop, startFull, width, height);
  auto window = std::unique_ptr<GameWindow>(new GameWindow(console, std::move(display), std::move(events), mode));
  if (!window->wake.Made()) {
    // Without it the game's changes could not wake the window.
    error = std::string("cannot make an eventfd: ") + std::strerror(window->wakeError);
    return nullptr;
  }
  return window;
}

GameWindow::GameWindow(Console& c, std::unique_ptr<XDisplay> x, std::unique_ptr<EventQueue> e, const ScreenMode& m)
    : console(c),
      display(std::move(x)),
      events(std::move(e)),
      mode(m),
      modeSeen(mode.Generation()),
      frame(c, mode.Surface(), mode.Place()),
      keyboard(c) {
  if (!wake.Made()) wakeError = errno;
  console.SetObserver(this);
  events->Open();
}

GameWindow::~GameWindow() {
  console.SetObserver(nullptr);
  // A lost display has nothing left to close; the process ends without another word to it.
  video.quit = !DisplayLost();
}

void GameWindow::SetHook(WindowHook* windowHook) {
  hook = windowHook;
  keyboard.SetHook(windowHook);
  TellGeometry();
}

void GameWindow::TellGeometry() {
  if (hook == nullptr) return;
  const Placement& placement = mode.Place();
  hook->OnGeometry({display->DrawnWindow(), placement.scale, placement.x, placement.y});
}

void GameWindow::OnConsoleEvent(const ConsoleEvent& event) {
  if (hook) hook->OnConsoleEvent(event);
  wake.Wake();
}

bool GameWindow::HandleEvents() {
  if (DisplayLost()) {
    closeRequested = true;
    return false;
  }
  // The prompts shown are noted first, before anything is read from the server: a key read after
  // that but reported after a prompt that showed meanwhile is dropped by the console. A count
  // that moved on since the last batch tells that an end-of-run prompt showed: the keys read
  // before it, still in SDL's queue, are dropped here.
  const PromptCount prompts = console.PromptsShown();
  if (prompts != promptsSeen) {
    promptsSeen = prompts;
    DropKeysReadBeforeTheEndPrompt();
  }
  const auto readAt = Clock::now();
  bool any = PumpTakingKeys(prompts, readAt);
  SDL_Event event;
  // Once the run is closing (the window closed, no mode left to show it in, the display lost),
  // the rest of the batch is left alone.
  while (!closeRequested && !DisplayLost() && events->Next(event)) {
    any = true;
    switch (event.type) {
      case SDL_QUIT: closeRequested = true; break;
      case SDL_KEYDOWN: PressKey(event.key.keysym, prompts, readAt); break;
      case SDL_KEYUP: keyboard.Release(event.key.keysym, prompts, readAt); break;
      case SDL_ACTIVEEVENT:
        if (hook && (event.active.state & SDL_APPINPUTFOCUS)) hook->OnFocus(event.active.gain != 0);
        // Losing the keyboard releases every key (SDL says so): the held key repeats no more.
        if (!event.active.gain && (event.active.state & SDL_APPINPUTFOCUS)) keyboard.FocusLost();
        frame.PresentAll();
        break;
      case SDL_VIDEORESIZE: mode.Resized(event.resize.w, event.resize.h, Clock::now()); break;
      case SDL_VIDEOEXPOSE: frame.PresentAll(); break;
      default: break;
    }
  }
  if (TerminationRequested() || DisplayLost() || display->CloseRequested()) closeRequested = true;
  // Every release already read was applied: the key still held types what is due, caught up
  // when the window comes late.
  if (!closeRequested) keyboard.TypeDue(readAt, prompts);
  if (!closeRequested) {
    mode.ApplyPendingResize(Clock::now());
    TakeUpModeChange();
  }
  if (!closeRequested) keyboard.ForgetReleasedKeys(Clock::now(), *display, events->Any());
  return any;
}

bool GameWindow::PumpTakingKeys(PromptCount prompts, Clock::time_point readAt) {
  // A key press that is not one of the window's own, and every release, is handled as SDL reads
  // it; anything else goes into the queue, and every later event behind it.
  return events->Pump([&](const SDL_Event& event) {
    if (closeRequested) return EventQueue::Offer::LeftToSdl;
    if (event.type == SDL_KEYDOWN && !WindowActionOf(event.key.keysym)) {
      PressKey(event.key.keysym, prompts, readAt);
    } else if (event.type == SDL_KEYUP) {
      keyboard.Release(event.key.keysym, prompts, readAt);
    } else {
      return EventQueue::Offer::Queued;
    }
    return EventQueue::Offer::Taken;
  });
}

void GameWindow::PressKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  switch (keyboard.Press(keysym, prompts, readAt)) {
    case Keyboard::Action::Close: closeRequested = true; break;
    case Keyboard::Action::ToggleFullScreen: ToggleFullScreen(); break;
    case Keyboard::Action::None: break;
  }
}

void GameWindow::ToggleFullScreen() {
  mode.ToggleFullScreen();
  TakeUpModeChange();
  if (hook) hook->OnActivated((SDL_GetAppState() & SDL_APPINPUTFOCUS) != 0);
}

void GameWindow::TakeUpModeChange() {
  if (mode.Generation() == modeSeen && mode.Failure().empty()) return;
  modeSeen = mode.Generation();
  if (!mode.Failure().empty()) {
    closeRequested = true;
    return;
  }
  frame.Reset(mode.Surface(), mode.Place());
  TellGeometry();
  keyboard.StartCheck(Clock::now());
}

void GameWindow::DropKeysReadBeforeTheEndPrompt() {
  // Every event the server sent before now comes into SDL's queue and the keys among them go:
  // the end-of-run prompt waits for a key pressed after it appeared. Ctrl+Break still ends the
  // run, and the listener beside the window hears of each press all the same (it may take a Ctrl+Break).
  display->Sync();
  SDL_PumpEvents();
  events->DropKeyPresses([&](const SDL_keysym& keysym) {
    if (keyboard.Drop(keysym)) closeRequested = true;
  });
  keyboard.StopRepeat();
}

void GameWindow::Wait() {
  if (DisplayLost()) return;
  keyboard.CheckServer(*display);
  // Nothing is read from the server here, only looked at: the next batch reads it once it has
  // noted the prompts shown. Events SDL or Xlib have queued already would not wake the poll, and
  // a run that ended since the loop looked would not either: Draw took the wake-up it left.
  if (events->Any() || display->EventsQueued() || TerminationRequested() || console.PromptsShown() != promptsSeen ||
      console.Finished() || DisplayLost()) {
    return;
  }

  const auto now = Clock::now();
  auto until = now + std::chrono::hours(1);
  const int displayFd = display->Fd();
  for (const auto due : {frame.NextDue(), keyboard.NextDue(), mode.ResizeDue()}) {
    if (due) until = std::min(until, *due);
  }
  if (displayFd < 0) until = std::min(until, now + std::chrono::milliseconds(10));
  const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));

  // While a frame waits for its turn, a further change need not wake the thread.
  pollfd fds[3] = {
      {frame.FrameWaiting() ? -1 : wake.Fd(), POLLIN, 0}, {SignalFd(), POLLIN, 0}, {displayFd, POLLIN | POLLRDHUP, 0}};
  poll(fds, 3, static_cast<int>(timeout.count()));
  // The server went away (it ended, or it cut this client off): the run ends before Xlib reads
  // the end of the connection and calls its handler.
  if (fds[2].revents & (POLLHUP | POLLRDHUP | POLLERR)) lost = true;
}

bool GameWindow::Draw() {
  if (DisplayLost()) return false;
  // A wake-up since the last look is a change of the console.
  pollfd woken{wake.Fd(), POLLIN, 0};
  if (poll(&woken, 1, 0) > 0) {
    wake.Clear();
    frame.Changed();
  }
  return frame.Draw();
}

int RunInWindow(const std::function<void(Console&)>& game, const WindowOptions& options, WindowHook* hook) {
  Console console;
  std::string error;
  const auto window = GameWindow::Open(console, error, options);
  if (!window) {
    std::fprintf(stderr,
                 "hollowmerle: cannot open the window: %s\n"
                 "hollowmerle: hollowmerle-term plays the game in a terminal\n",
                 error.c_str());
    return 1;
  }
  if (hook) {
    window->SetHook(hook);
    hook->OnActivated((SDL_GetAppState() & SDL_APPINPUTFOCUS) != 0);
  }

  {
    GameThread thread(console, game);
    // The first frame waits, a frame interval at most, for the game to draw its first screen and
    // wait for a key, so the window does not open on a blank frame with the real one a frame later.
    console.WaitUntilWaiting(GameWindow::frameInterval);
    while (!window->CloseRequested() && !console.Finished()) {
      if (window->HandleEvents()) continue;
      window->Draw();
      window->Wait();
    }
  }
  if (window->DisplayLost()) {
    std::fputs(lostTheDisplay, stderr);
    return lostDisplayStatus;
  }
  if (!window->ModeFailure().empty()) {
    std::fprintf(stderr, "hollowmerle: cannot set the video mode: %s\n", window->ModeFailure().c_str());
    return 1;
  }
  return 0;
}

}  // namespace hollowmerle
