#include "window/sdl_window.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/cp437.h"
#include "console/termination.h"
#include "window/x11_desktop.h"

namespace hollowmerle {
namespace {

constexpr std::uint8_t enter = 13, backspace = 8, tab = 9, escape = 27;

// The extended key of a key that has no character, by its SDL symbol.
std::optional<std::uint8_t> ExtendedScanCode(SDLKey sym, bool hasCharacter) {
  switch (sym) {
    case SDLK_UP: return scan::up;
    case SDLK_DOWN: return scan::down;
    case SDLK_LEFT: return scan::left;
    case SDLK_RIGHT: return scan::right;
    case SDLK_HOME: return scan::home;
    case SDLK_END: return scan::end;
    case SDLK_PAGEUP: return scan::pageUp;
    case SDLK_PAGEDOWN: return scan::pageDown;
    case SDLK_INSERT: return scan::insert;
    case SDLK_DELETE: return scan::del;
    case SDLK_F11: return scan::f11;
    case SDLK_F12: return scan::f12;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return static_cast<std::uint8_t>(scan::f1 + (sym - SDLK_F1));
  if (hasCharacter) return std::nullopt;  // the keypad with Num Lock on types digits
  switch (sym) {
    case SDLK_KP8: return scan::up;
    case SDLK_KP2: return scan::down;
    case SDLK_KP4: return scan::left;
    case SDLK_KP6: return scan::right;
    case SDLK_KP7: return scan::home;
    case SDLK_KP1: return scan::end;
    case SDLK_KP9: return scan::pageUp;
    case SDLK_KP3: return scan::pageDown;
    case SDLK_KP0: return scan::insert;
    case SDLK_KP_PERIOD: return scan::del;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Key> TranslateKey(const SDL_keysym& keysym) {
  if (const auto code = ExtendedScanCode(keysym.sym, keysym.unicode != 0)) return Key::Extended(*code);
  switch (keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Char(enter);
    case SDLK_BACKSPACE: return Key::Char(backspace);
    case SDLK_TAB: return Key::Char(tab);
    case SDLK_ESCAPE: return Key::Char(escape);
    default: break;
  }
  if ((keysym.mod & KMOD_CTRL) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return Key::Char(static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1));
  }
  if (const auto code = UnicodeToCp437(keysym.unicode)) return Key::Char(*code);
  return std::nullopt;
}

std::unique_ptr<Window> Window::Open(Console& console, std::string& error, const WindowOptions& options) {
  // Without a display SDL would fall back to drivers that draw in the terminal or on the
  // framebuffer, and some of those end the process when they fail. The game wants a window:
  // X11 unless the player chose another driver.
  setenv("SDL_VIDEODRIVER", "x11", 0);
  // The window's class, which SDL names after the executable unless told; the player's choice stands.
  setenv("SDL_VIDEO_X11_WMCLASS", "hollowmerle", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_WM_SetCaption("Untitled", "Untitled");
  // The desktop's own size, before a mode is set: full screen opens at it, so the monitor's mode never changes.
  Desktop desktop;
  if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) desktop = {info->current_w, info->current_h};
  const int scale =
      ScaleThatFits(options.scale > 0 ? options.scale : DesktopScaleOfDisplay(), desktop.width, desktop.height);
  const int width = windowWidth * (options.scale > 0 ? options.scale : scale);
  const int height = windowHeight * (options.scale > 0 ? options.scale : scale);
  const bool startFull = options.fullScreen && desktop.width > 0 && desktop.height > 0;
  SDL_Surface* surface = startFull ? SDL_SetVideoMode(desktop.width, desktop.height, 32, SDL_SWSURFACE | SDL_FULLSCREEN)
                                   : SDL_SetVideoMode(width, height, 32, SDL_SWSURFACE | SDL_RESIZABLE);
  if (surface == nullptr) {
    error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  SetWindowClass();
  KeepKeyStateToKeyEvents();
  if (startFull) PlaceFullScreenWithoutWindowManager();
  SDL_EnableUNICODE(1);
  SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
  auto window = std::unique_ptr<Window>(new Window(console, surface, desktop));
  window->fullScreen = startFull;
  window->windowedWidth = width;
  window->windowedHeight = height;
  return window;
}

Window::Window(Console& c, SDL_Surface* s, Desktop d)
    : console(c),
      surface(s),
      desktop(d),
      placement(PlaceInArea(s->w, s->h)),
      renderer(MapPalette()),
      nextBlink(Clock::now() + blinkInterval) {
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    displayFd = ConnectionNumber(info.info.x11.display);
  }
  console.SetObserver(this);
}

Window::~Window() {
  console.SetObserver(nullptr);
  if (wakeFd >= 0) close(wakeFd);
  SDL_Quit();
}

MappedPalette Window::MapPalette() const {
  MappedPalette mapped;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const std::uint32_t rgb = cgaPalette[i];
    mapped[i] = SDL_MapRGB(surface->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  }
  return mapped;
}

bool Window::HandleEvents() {
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    any = true;
    switch (event.type) {
      case SDL_QUIT: closeRequested = true; break;
      case SDL_KEYDOWN: HandleKey(event.key.keysym); break;
      case SDL_KEYUP:
        if (event.key.keysym.sym == heldKey) heldKey = SDLK_UNKNOWN;
        break;
      case SDL_VIDEORESIZE:
        // Acted on once the burst settles: a window manager or a drag sends many.
        if (!fullScreen) {
          pendingResize = Mode{event.resize.w, event.resize.h, false};
          resizeDue = Clock::now() + resizeSettle;
        }
        break;
      case SDL_VIDEOEXPOSE:
      case SDL_ACTIVEEVENT: presentDue = true; break;
      default: break;
    }
  }
  if (TerminationRequested()) closeRequested = true;
  ApplyPendingResize(Clock::now());
  ForgetReleasedKeys(Clock::now());
  return any;
}

void Window::ForgetReleasedKeys(Clock::time_point now) {
  if (!keyboardCheckUntil || now < nextKeyboardCheck) return;
  if (now >= *keyboardCheckUntil) {
    keyboardCheckUntil.reset();
    return;
  }
  nextKeyboardCheck = now + keyboardCheckInterval;
  if (!NoKeyHeld()) return;
  // While the mode changed, the focus moved, and SDL may have missed a release: it would take
  // that key as held, and drop its next press. No key is held now, whatever SDL thinks.
  int count = 0;
  Uint8* state = SDL_GetKeyState(&count);
  if (std::none_of(state, state + count, [](Uint8 key) { return key == SDL_PRESSED; })) return;
  std::fill_n(state, count, Uint8{SDL_RELEASED});
  SDL_SetModState(static_cast<SDLMod>(SDL_GetModState() & (KMOD_NUM | KMOD_CAPS)));
  SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);  // and stops a repeat under way
  heldKey = SDLK_UNKNOWN;
}

void Window::ApplyPendingResize(Clock::time_point now) {
  if (!pendingResize || now < resizeDue) return;
  Mode wanted = *pendingResize;
  pendingResize.reset();
  // A resize event can be older than the last mode change (leaving full screen sends one of the
  // screen's size): the size the window has now is the one to draw at.
  CurrentWindowSize(wanted.width, wanted.height);
  // The window already has the size; setting the mode again would only ask for it once more.
  if (fullScreen || (wanted.width == surface->w && wanted.height == surface->h)) return;
  if (SetMode(wanted)) {
    windowedWidth = surface->w;
    windowedHeight = surface->h;
  }
}

bool Window::SetMode(Mode mode) {
  const Uint32 flags = SDL_SWSURFACE | (mode.fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
  SDL_Surface* reopened = SDL_SetVideoMode(mode.width, mode.height, 32, flags);
  if (reopened == nullptr) {
    // SDL gave up the old surface with the old mode: ask for it again.
    const Uint32 oldFlags = SDL_SWSURFACE | (fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    reopened = SDL_SetVideoMode(fullScreen ? desktop.width : windowedWidth,
                                fullScreen ? desktop.height : windowedHeight, 32, oldFlags);
    if (reopened == nullptr) {
      closeRequested = true;  // no window left to show the game in
      return false;
    }
    surface = reopened;
  } else {
    surface = reopened;
    fullScreen = mode.fullScreen;
  }
  SetWindowClass();
  keyboardCheckUntil = Clock::now() + keyboardCheckPeriod;
  nextKeyboardCheck = Clock::now();
  // The pixels, the pitch and perhaps the format are new: everything is drawn again.
  placement = PlaceInArea(surface->w, surface->h);
  renderer = FrameRenderer(MapPalette());
  viewVersion = 0;
  presentDue = true;
  return reopened != nullptr && fullScreen == mode.fullScreen;
}

void Window::HandleKey(const SDL_keysym& keysym) {
  const bool ctrl = keysym.mod & KMOD_CTRL;
  if (keysym.sym == SDLK_BREAK || (keysym.sym == SDLK_PAUSE && ctrl)) {
    closeRequested = true;
  } else if (keysym.sym == SDLK_PAUSE) {
    console.Pause();
  } else if ((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (keysym.mod & KMOD_ALT)) {
    ToggleFullScreen();
  } else if (const auto key = TranslateKey(keysym)) {
    heldKey = keysym.sym;
    console.PressKey(*key);
  }
}

void Window::ToggleFullScreen() {
  if (!fullScreen) {
    pendingResize.reset();
    windowedWidth = surface->w;
    windowedHeight = surface->h;
    // The desktop's own resolution, so the monitor keeps its mode and the picture is scaled sharp.
    if (desktop.width > 0 && desktop.height > 0 && SetMode(Mode{desktop.width, desktop.height, true})) {
      PlaceFullScreenWithoutWindowManager();
    }
  } else {
    // The focus moves to the window before the full screen goes, so that no key's release is lost
    // on the way (SDL would take the key as held, and drop its next press).
    TakeFocusWithoutWindowManager();
    if (SetMode(Mode{windowedWidth, windowedHeight, false})) TakeFocusWithoutWindowManager();
  }
}

bool Window::Draw() {
  std::uint64_t count;
  if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) == sizeof count) changePending = true;
  const auto now = Clock::now();
  if (view.cursorShown && now >= nextBlink) {
    cursorLit = !cursorLit;
    nextBlink = now + blinkInterval;
    changePending = true;
  }
  if (!changePending && !presentDue) return false;
  if (now - lastPresent < frameInterval) return false;  // Wait comes back when the frame is due
  changePending = false;

  if (console.Snapshot(viewVersion, view) && view.cursorShown) {
    cursorLit = true;  // typing keeps the cursor lit
    nextBlink = now + blinkInterval;
  }
  // At 1x with the whole picture in the window the cells are drawn straight into the surface;
  // otherwise into a picture at 1x, which is then scaled (or cropped) into it.
  const bool direct = placement.scale == 1 && surface->w >= windowWidth && surface->h >= windowHeight;
  if (direct && !picture.empty()) {
    std::vector<std::uint32_t>().swap(picture);
  } else if (!direct && picture.empty()) {
    picture.resize(std::size_t(windowWidth) * windowHeight);
    renderer.Invalidate();
  }

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) return false;
  // The surface's pixels and pitch are read afresh: a mode change replaces them.
  const SizedBuffer target{
      {static_cast<std::uint32_t*>(surface->pixels), std::size_t(surface->pitch) / 4}, surface->w, surface->h};
  const PixelBuffer source =
      direct ? PixelBuffer{target.buffer.pixels + std::size_t(placement.y) * target.buffer.pitch + placement.x,
                           target.buffer.pitch}
             : PixelBuffer{picture.data(), std::size_t(windowWidth)};
  RowSpans spans{};
  const bool drawn = renderer.Render(view, cursorLit, source, &spans);
  SDL_Rect rects[screenRows];
  int rectCount = 0;
  if (presentDue) {
    FillBorder(target, placement, SDL_MapRGB(surface->format, 0, 0, 0));
    if (!direct) ScaleRect(source, PixelRect{0, 0, windowWidth, windowHeight}, placement, target);
  } else if (drawn) {
    const ChangedRects changed = CellRects(spans);
    for (int i = 0; i < changed.count; ++i) {
      PixelRect r = changed.rects[i];
      if (direct) {
        r.x += placement.x;
        r.y += placement.y;
      } else {
        r = ScaleRect(source, r, placement, target);
      }
      if (r.width > 0 && r.height > 0) {
        rects[rectCount++] = SDL_Rect{Sint16(r.x), Sint16(r.y), Uint16(r.width), Uint16(r.height)};
      }
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!drawn && !presentDue) return false;
  lastPresent = Clock::now();  // the frame goes out now, however long the snapshot waited for the lock
  if (presentDue) {
    SDL_UpdateRect(surface, 0, 0, 0, 0);
  } else if (rectCount > 0) {
    SDL_UpdateRects(surface, rectCount, rects);
  }
  presentDue = false;
  return true;
}

void Window::Wait() {
  SDL_PumpEvents();
  SDL_Event pending;
  if (SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0 || TerminationRequested()) return;

  const auto now = Clock::now();
  auto until = now + std::chrono::hours(1);
  if (view.cursorShown) until = std::min(until, nextBlink);
  if (changePending || presentDue) until = std::min(until, lastPresent + frameInterval);
  if (pendingResize) until = std::min(until, resizeDue);
  if (keyboardCheckUntil) until = std::min(until, nextKeyboardCheck);
  // SDL makes key repeats, and sees events pushed by other threads, only while it is pumped.
  if (heldKey != SDLK_UNKNOWN || displayFd < 0) until = std::min(until, now + std::chrono::milliseconds(10));
  const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));

  // While a frame waits for its turn, a further change need not wake the thread.
  const bool frameWaiting = changePending || presentDue;
  pollfd fds[3] = {{frameWaiting ? -1 : wakeFd, POLLIN, 0}, {TerminationFd(), POLLIN, 0}, {displayFd, POLLIN, 0}};
  poll(fds, 3, static_cast<int>(timeout.count()));
}

void Window::WakeUp() {
  const std::uint64_t one = 1;
  if (wakeFd >= 0 && write(wakeFd, &one, sizeof one) < 0) {
    // The counter is full, so a wake-up is pending already.
  }
}

int RunInWindow(const std::function<void(Console&)>& game, const WindowOptions& options) {
  Console console;
  std::string error;
  const auto window = Window::Open(console, error, options);
  if (!window) {
    std::fprintf(stderr, "hollowmerle: cannot open the window: %s\n", error.c_str());
    return 1;
  }

  {
    GameThread thread(console, game);
    // The first frame waits, a frame interval at most, for the game to draw its first screen and
    // wait for a key, so the window does not open on a blank frame with the real one a frame later.
    console.WaitUntilWaiting(Window::frameInterval);
    while (!window->CloseRequested() && !console.Finished()) {
      if (window->HandleEvents()) continue;
      window->Draw();
      window->Wait();
    }
  }
  return 0;
}

}  // namespace hollowmerle
