#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>

#include "console/termination.h"
#include "window/game_window.h"
#include "window/kept_events.h"
#include "window/key_translation.h"
#include "window/x_errors.h"

namespace hollowmerle {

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
  while (!closeRequested && !DisplayLost() && NextEvent(event)) {
    any = true;
    switch (event.type) {
      case SDL_QUIT: closeRequested = true; break;
      case SDL_KEYDOWN: PressKey(event.key.keysym, prompts, readAt); break;
      case SDL_KEYUP: ReleaseKey(event.key.keysym, prompts, readAt); break;
      case SDL_ACTIVEEVENT:
        if (hook && (event.active.state & SDL_APPINPUTFOCUS)) hook->OnFocus(event.active.gain != 0);
        // Losing the keyboard releases every key (SDL says so): the held key repeats no more.
        if (!event.active.gain && (event.active.state & SDL_APPINPUTFOCUS)) repeat.Forget();
        presentDue = true;
        break;
      case SDL_VIDEORESIZE:
        // Acted on once the burst settles: a window manager or a drag sends many.
        if (!fullScreen) {
          pendingResize = Mode{event.resize.w, event.resize.h, false};
          resizeDue = Clock::now() + resizeSettle;
        }
        break;
      case SDL_VIDEOEXPOSE: presentDue = true; break;
      default: break;
    }
  }
  if (TerminationRequested() || DisplayLost() || CloseRequestArrived(display)) closeRequested = true;
  // Every release already read was applied: the key still held types what is due, caught up
  // when the window comes late.
  if (!closeRequested) repeat.TypeDue(readAt, prompts);
  if (!closeRequested) {
    ApplyPendingResize(Clock::now());
    ForgetReleasedKeys(Clock::now());
  }
  return any;
}

namespace {

// True for the keys the window acts on itself: Ctrl+Break, Pause and Alt+Enter.
bool WindowsOwnKey(const SDL_keysym& keysym) {
  return IsBreak(keysym) || keysym.sym == SDLK_PAUSE ||
         ((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (keysym.mod & KMOD_ALT));
}

}  // namespace

bool GameWindow::PumpTakingKeys(PromptCount prompts, Clock::time_point readAt) {
  // Keys go to the console as SDL reads them from the server, not through SDL's queue: that
  // holds 128 events, and a window that runs late finds more than that waiting (a burst of 74
  // letters is 148 presses and releases), which SDL would drop. Once an event goes into the
  // window's own queue, every later one does too, so all are handled in the order they came.
  pump = Pump{prompts, readAt, EventsQueued()};
  pumping = true;
  SDL_PumpEvents();
  pumping = false;
  const bool took = pump.took;
  pump = {};
  return took;
}

int GameWindow::TakeKeyAsRead(const SDL_Event* event) {
  GameWindow* window = openWindow;
  if (window == nullptr) return 1;
  if (!window->pumping || window->pump.queueing) {
    window->queued.push_back(*event);
    return 0;
  }
  if (window->closeRequested) return 1;
  if (event->type == SDL_KEYDOWN && !WindowsOwnKey(event->key.keysym)) {
    window->PressKey(event->key.keysym, window->pump.prompts, window->pump.readAt);
  } else if (event->type == SDL_KEYUP) {
    window->ReleaseKey(event->key.keysym, window->pump.prompts, window->pump.readAt);
  } else {
    window->pump.queueing = true;
    window->queued.push_back(*event);
    return 0;
  }
  window->pump.took = true;
  return 0;
}

void GameWindow::PressKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  if (hook && hook->OnKey(keysym, true)) {
    // The listener took it: no key, no action, no repeat. As on a keyboard, though, a key that
    // types ends the repeat of the one held before it.
    if (!WindowsOwnKey(keysym) && TranslateKey(keysym)) repeat.Interrupt(readAt, prompts);
    return;
  }
  HandleKey(keysym, prompts, readAt);
}

void GameWindow::ReleaseKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  // Taken by the listener or not, the key is up: a held key's repeat ends with it.
  if (hook) hook->OnKey(keysym, false);
  repeat.Release(keysym.sym, readAt, prompts);
}

void GameWindow::HandleKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  if (IsBreak(keysym)) {
    closeRequested = true;
  } else if (keysym.sym == SDLK_PAUSE) {
    console.Pause();
  } else if (WindowsOwnKey(keysym)) {
    ToggleFullScreen();
    if (hook) hook->OnActivated((SDL_GetAppState() & SDL_APPINPUTFOCUS) != 0);
  } else if (const auto key = TranslateKey(keysym)) {
    repeat.Press(keysym, *key, readAt, prompts);
    // A keyboard's key: the console keeps it or drops it by its rule for a full queue.
    console.PressKey(*key, KeySource::Keyboard, prompts);
  }
}

void GameWindow::DropKeysReadBeforeTheEndPrompt() {
  // Every event the server sent before now comes into SDL's queue and the keys among them go:
  // the end-of-run prompt waits for a key pressed after it appeared. Ctrl+Break still ends the run.
  if (display != nullptr) XSync(display, False);
  SDL_PumpEvents();
  SDL_Event keys[64];
  int count;
  // The listener beside the window hears of each press all the same, and may take a Ctrl+Break.
  const auto drop = [&](const SDL_keysym& keysym) {
    const bool taken = hook && hook->OnKey(keysym, true);
    if (!taken && IsBreak(keysym)) closeRequested = true;
  };
  while ((count = SDL_PeepEvents(keys, 64, SDL_GETEVENT, SDL_KEYDOWNMASK)) > 0) {
    for (int i = 0; i < count; ++i) drop(keys[i].key.keysym);
  }
  std::erase_if(queued, [&](const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return false;
    drop(event.key.keysym);
    return true;
  });
  repeat.Stop();
}

void GameWindow::Wait() {
  if (DisplayLost()) return;
  repeat.CheckServer(display);
  // Nothing is read from the server here, only looked at: the next batch reads it once it has
  // noted the prompts shown. Events SDL or Xlib have queued already would not wake the poll.
  if (EventsQueued() || (display != nullptr && XEventsQueued(display, QueuedAlready) > 0) || TerminationRequested() ||
      console.PromptsShown() != promptsSeen || DisplayLost()) {
    return;
  }

  const auto now = Clock::now();
  auto until = now + std::chrono::hours(1);
  if (view.cursorShown) until = std::min(until, FromBlinkTime(blink.Next()));
  if (changePending || presentDue) until = std::min(until, lastPresent + frameInterval);
  if (repeat.Held()) until = std::min(until, repeat.NextDue());
  if (displayFd < 0) until = std::min(until, now + std::chrono::milliseconds(10));
  if (pendingResize) until = std::min(until, resizeDue);
  if (keyboardCheckUntil) until = std::min(until, nextKeyboardCheck);
  const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));

  // While a frame waits for its turn, a further change need not wake the thread.
  const bool frameWaiting = changePending || presentDue;
  pollfd fds[3] = {
      {frameWaiting ? -1 : wake.Fd(), POLLIN, 0}, {SignalFd(), POLLIN, 0}, {displayFd, POLLIN | POLLRDHUP, 0}};
  poll(fds, 3, static_cast<int>(timeout.count()));
  // The server went away (it ended, or it cut this client off): the run ends before Xlib reads
  // the end of the connection and calls its handler.
  if (fds[2].revents & (POLLHUP | POLLRDHUP | POLLERR)) lost = true;
}

bool GameWindow::NextEvent(SDL_Event& event) {
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) return true;
  if (queued.empty()) return false;
  event = queued.front();
  queued.pop_front();
  return true;
}

bool GameWindow::EventsQueued() {
  SDL_Event pending;
  return !queued.empty() || SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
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
