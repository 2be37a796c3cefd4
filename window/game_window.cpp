#include "window/game_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "window/kept_events.h"
#include "window/x11_desktop.h"
#include "window/x_display_check.h"
#include "window/x_errors.h"

namespace hollowmerle {

::_XDisplay* GameWindow::SdlDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  return nullptr;
}

namespace {

// The modifier that `key` holds down, if it is a modifier key.
SDLMod ModifierOf(SDLKey key) {
  switch (key) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    case SDLK_LMETA: return KMOD_LMETA;
    case SDLK_RMETA: return KMOD_RMETA;
    case SDLK_MODE: return KMOD_MODE;
    default: return KMOD_NONE;
  }
}

}  // namespace

SDL_Surface* GameWindow::SetVideoModeKeepingEvents(int width, int height, int bitsPerPixel, Uint32 flags) {
  ::_XDisplay* const connection = SdlDisplay();
  const bool keeping = BeginModeChange(connection);
  // SDL 1.2 lets go of every key as it sets a mode, though the keys are still down and their
  // releases still to come: the Alt of an Alt+Enter typed meanwhile would count as up, and its
  // Enter end the line. The keys and modifiers held before are held after, changed by the key
  // events SDL read during the change (SDL 2 reads the server meanwhile).
  SDLMod modifiers = SDL_GetModState();
  int count = 0;
  const Uint8* state = SDL_GetKeyState(&count);
  std::vector<Uint8> keys(state, state + count);
  // The events read meanwhile wait in the open window's own queue (none is open at the first mode).
  static std::deque<SDL_Event> none;
  std::deque<SDL_Event>& read = openWindow != nullptr ? openWindow->queued : none;
  const std::size_t readBefore = read.size();
  SDL_Surface* surface = SDL_SetVideoMode(width, height, bitsPerPixel, flags);
  if (keeping) {
    // Classic SDL 1.2 let go of the keys held itself; their real releases are still to come.
    const auto first = read.begin() + static_cast<std::ptrdiff_t>(readBefore);
    read.erase(
        std::remove_if(first, read.end(),
                       [](const SDL_Event& event) { return event.type == SDL_KEYUP || event.type == SDL_KEYDOWN; }),
        read.end());
  }
  for (std::size_t i = readBefore; i < read.size(); ++i) {
    const SDL_Event& event = read[i];
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
    const SDLKey key = event.key.keysym.sym;
    const bool down = event.type == SDL_KEYDOWN;
    if (static_cast<std::size_t>(key) < keys.size()) keys[key] = down ? SDL_PRESSED : SDL_RELEASED;
    modifiers = static_cast<SDLMod>(down ? modifiers | ModifierOf(key) : modifiers & ~ModifierOf(key));
  }
  Uint8* after = SDL_GetKeyState(&count);
  std::copy_n(keys.begin(), std::min<std::size_t>(keys.size(), static_cast<std::size_t>(count)), after);
  SDL_SetModState(modifiers);
  EndModeChange(connection);
  return surface;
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
  VideoMode mode;
  if (x11) {
    const auto checked = CheckX11Display(error);
    if (!checked) return nullptr;
    mode = *checked;
    NoteXErrors();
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
  // Set before any event comes: setting it throws away the events queued so far.
  SDL_SetEventFilter(TakeKeyAsRead);
  // The desktop's own size, before a mode is set: full screen opens at it, so the monitor's mode never changes.
  Desktop desktop;
  if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) desktop = {info->current_w, info->current_h};
  const int scale =
      options.scale > 0 ? options.scale : ScaleThatFits(DesktopScaleOfDisplay(), desktop.width, desktop.height);
  const int width = windowWidth * scale, height = windowHeight * scale;
  const bool startFull = options.fullScreen && desktop.width > 0 && desktop.height > 0;
  // Classic SDL 1.2 has its connection to the display from SDL_Init on, and throws away events in
  // the first mode change too: a close request sent as the window appears is kept.
  if (x11) NoteLostConnectionsOfSdl();
  KeepEventsOf(SdlDisplay());
  SDL_Surface* surface =
      startFull
          ? SetVideoModeKeepingEvents(desktop.width, desktop.height, mode.bitsPerPixel, mode.flags | SDL_FULLSCREEN)
          : SetVideoModeKeepingEvents(width, height, mode.bitsPerPixel, mode.flags | SDL_RESIZABLE);
  if (surface == nullptr) {
    error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  SetConsolePalette(surface);
  SetWindowClass();
  KeepKeyStateToKeyEvents();
  if (startFull) PlaceFullScreenWithoutWindowManager();
  SDL_EnableUNICODE(1);
  // The window repeats a held key itself, counting from the moment it went down; SDL's repeat
  // makes one key a read and starts its count again at each read, so it falls behind.
  SDL_EnableKeyRepeat(0, 0);
  auto window = std::unique_ptr<GameWindow>(new GameWindow(console, surface, mode.bitsPerPixel, mode.flags, desktop));
  if (!window->wake.Made()) {
    // Without it the game's changes could not wake the window.
    error = std::string("cannot make an eventfd: ") + std::strerror(window->wakeError);
    return nullptr;
  }
  window->fullScreen = startFull;
  window->windowedWidth = width;
  window->windowedHeight = height;
  return window;
}

GameWindow::GameWindow(Console& c, SDL_Surface* s, int bits, Uint32 flags, Desktop d)
    : console(c),
      surface(s),
      bitsPerPixel(bits),
      modeFlags(flags),
      desktop(d),
      placement(PlaceInArea(s->w, s->h)),
      renderer(MapPalette()),
      repeat(c) {
  if (!wake.Made()) wakeError = errno;
  blink.Restart(BlinkTime(Clock::now()));
  MakeCanvas();
  if ((display = SdlDisplay()) != nullptr) {
    NoteLostConnectionsOfSdl();  // the compatibility layer tells of its connection once a window is open
    KeepEventsOf(display);
    displayFd = ConnectionNumber(display);
  }
  console.SetObserver(this);
  openWindow = this;
}

GameWindow::~GameWindow() {
  console.SetObserver(nullptr);
  openWindow = nullptr;
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  // A lost display has nothing left to close; the process ends without another word to it.
  if (!DisplayLost()) SDL_Quit();
}

bool GameWindow::DisplayLost() const { return lost || XDisplayLost(); }

void GameWindow::OnConsoleEvent(const ConsoleEvent& event) {
  if (hook) hook->OnConsoleEvent(event);
  wake.Wake();
}

}  // namespace hollowmerle
