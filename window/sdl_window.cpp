#include "window/sdl_window.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/cp437.h"
#include "console/key_queue.h"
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
    case SDLK_PRINT: return scan::printScreen;
    case SDLK_MENU: return scan::menu;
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
    case SDLK_KP5: return scan::keypad5;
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

namespace {

using Clock = std::chrono::steady_clock;

// How long a display that refuses connections for a moment is tried again, and the pause between tries.
constexpr auto connectPatience = std::chrono::milliseconds(500);
constexpr auto connectPause = std::chrono::milliseconds(20);
// How often SDL is pumped while it repeats a held key.
constexpr auto repeatPump = std::chrono::milliseconds(5);
// How often a key SDL repeats is checked to be still held, in case its release went elsewhere.
constexpr auto heldKeyCheck = std::chrono::milliseconds(50);

// The message of a lost display, and its exit status (the README's table of statuses has it).
constexpr char lostTheDisplay[] = "hollowmerle: lost the display\n";
constexpr int lostDisplayStatus = 3;

// Xlib calls this when it finds the connection to the display broken inside a call, with the
// window thread busy in SDL. Neither Xlib nor SDL 1.2 survives a return from there (a call that
// goes on with the dead connection crashes), and jumping out of Xlib leaves both in pieces, so
// this is the one place besides main that ends the process: it says why, as main would, and
// exits with the lost display's status. An idle window finds the loss first in Wait, and the
// run ends through main.
int EndOnLostDisplay(Display*) {
  if (write(STDERR_FILENO, lostTheDisplay, sizeof lostTheDisplay - 1) < 0) {
    // Nothing more can be said.
  }
  _exit(lostDisplayStatus);
}

// True for the ways a busy X server turns a connection away for a moment.
bool RefusedForAMoment(int error) { return error == EAGAIN || error == ECONNRESET || error == EINTR; }

// How SDL should set the video mode on the display.
struct VideoMode {
  int bitsPerPixel = 32;
  Uint32 flags = SDL_SWSURFACE;
};

// Whether SDL 1.2 draws on a display of this depth: 8, 15, 16, 24 or 32 bits.
bool DrawableDepth(int depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

// Whether a visual takes SDL's 32-bit pixels as they are: TrueColor, eight bits a channel.
bool EightBitsAChannel(const XVisualInfo& visual) {
  return visual.c_class == TrueColor && (visual.depth == 24 || visual.depth == 32) && visual.red_mask == 0xFF0000 &&
         visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
}

// Connects to the X display the way SDL will, to say what is wrong before SDL only says "No
// available video device", and picks the video mode: 8-bit PseudoColor displays get a palette
// of their own, so the colours are exact. Nothing, with the reason in `error`, when it cannot.
std::optional<VideoMode> CheckX11Display(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "no display (DISPLAY is not set)";
    return std::nullopt;
  }
  const auto deadline = Clock::now() + connectPatience;
  Display* display = nullptr;
  for (;;) {
    errno = 0;
    display = XOpenDisplay(name);
    if (display != nullptr || !RefusedForAMoment(errno) || Clock::now() + connectPause > deadline) break;
    std::this_thread::sleep_for(connectPause);
  }
  if (display == nullptr) {
    error = std::string("cannot connect to the display '") + name + "'";
    return std::nullopt;
  }
  const int screen = DefaultScreen(display);
  const int depth = DefaultDepth(display, screen);
  const bool pseudoColor = depth == 8 && DefaultVisual(display, screen)->c_class == PseudoColor;
  if (!DrawableDepth(depth) && std::getenv("SDL_VIDEO_X11_VISUALID") == nullptr) {
    // SDL 1.2 draws nothing in the default visual of a deeper display (30 bits, say), but such
    // servers mostly offer a visual of eight bits a channel too: the window uses that one.
    XVisualInfo wanted{};
    wanted.screen = screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &wanted, &count);
    const XVisualInfo* usable = std::find_if(visuals, visuals + count, EightBitsAChannel);
    if (usable != visuals + count) {
      char id[32];
      std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(usable->visualid));
      setenv("SDL_VIDEO_X11_VISUALID", id, 1);
    } else {
      error = "the display is " + std::to_string(depth) + " bits deep, and SDL 1.2 draws on none of its visuals";
    }
    if (visuals != nullptr) XFree(visuals);
  }
  XCloseDisplay(display);
  if (!error.empty()) return std::nullopt;
  VideoMode mode;
  if (pseudoColor) mode = {8, SDL_SWSURFACE | SDL_HWPALETTE};
  return mode;
}

// Gives an 8-bit surface the console's 16 colours in its first palette entries.
void SetConsolePalette(SDL_Surface* surface) {
  if (surface->format->BitsPerPixel != 8) return;
  SDL_Color colours[cgaPalette.size()];
  for (std::size_t i = 0; i < cgaPalette.size(); ++i) {
    const std::uint32_t rgb = cgaPalette[i];
    colours[i] = {Uint8(rgb >> 16 & 0xFF), Uint8(rgb >> 8 & 0xFF), Uint8(rgb & 0xFF), 0};
  }
  SDL_SetPalette(surface, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, static_cast<int>(cgaPalette.size()));
}

// True when the key asks to end the run: Ctrl+Break (X names Ctrl+Pause Break).
bool IsBreak(const SDL_keysym& keysym) {
  return keysym.sym == SDLK_BREAK || (keysym.sym == SDLK_PAUSE && (keysym.mod & KMOD_CTRL));
}

}  // namespace

std::unique_ptr<Window> Window::Open(Console& console, std::string& error, const WindowOptions& options) {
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
  const bool x11 = std::strcmp(std::getenv("SDL_VIDEODRIVER"), "x11") == 0;
  VideoMode mode;
  if (x11) {
    const auto checked = CheckX11Display(error);
    if (!checked) return nullptr;
    mode = *checked;
    XSetIOErrorHandler(EndOnLostDisplay);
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
  // The desktop's own size, before a mode is set: full screen opens at it, so the monitor's mode never changes.
  Desktop desktop;
  if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) desktop = {info->current_w, info->current_h};
  const int scale =
      options.scale > 0 ? options.scale : ScaleThatFits(DesktopScaleOfDisplay(), desktop.width, desktop.height);
  const int width = windowWidth * scale, height = windowHeight * scale;
  const bool startFull = options.fullScreen && desktop.width > 0 && desktop.height > 0;
  SDL_Surface* surface =
      startFull ? SDL_SetVideoMode(desktop.width, desktop.height, mode.bitsPerPixel, mode.flags | SDL_FULLSCREEN)
                : SDL_SetVideoMode(width, height, mode.bitsPerPixel, mode.flags | SDL_RESIZABLE);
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
  SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
  auto window = std::unique_ptr<Window>(new Window(console, surface, mode.bitsPerPixel, mode.flags, desktop));
  window->fullScreen = startFull;
  window->windowedWidth = width;
  window->windowedHeight = height;
  return window;
}

Window::Window(Console& c, SDL_Surface* s, int bits, Uint32 flags, Desktop d)
    : console(c),
      surface(s),
      bitsPerPixel(bits),
      modeFlags(flags),
      desktop(d),
      placement(PlaceInArea(s->w, s->h)),
      renderer(MapPalette()),
      nextBlink(Clock::now() + blinkInterval) {
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  MakeCanvas();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    display = info.info.x11.display;
    displayFd = ConnectionNumber(display);
    // The server then sends a held key's repeats as presses alone, without the release before
    // each: SDL drops them (the key is down already) and its own repeat goes on undisturbed.
    // Otherwise a release read before its press has arrived passes for the end of the hold.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
  }
  console.SetObserver(this);
}

void Window::MakeCanvas() {
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  canvas = nullptr;
  if (surface->format->BitsPerPixel != 32) {
    // The renderer writes 32-bit pixels (here the palette's indices), copied to the window's pixels.
    canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, surface->w, surface->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  }
}

Window::~Window() {
  console.SetObserver(nullptr);
  if (wakeFd >= 0) close(wakeFd);
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  // A lost display has nothing left to close; the process ends without another word to it.
  if (!DisplayLost()) SDL_Quit();
}

bool Window::DisplayLost() const { return lost; }

void Window::OnConsoleEvent(const ConsoleEvent& event) {
  if (event.kind == ConsoleEvent::Kind::EndPrompt) endPromptShown = true;
  WakeUp();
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
  if (DisplayLost()) {
    closeRequested = true;
    return false;
  }
  bool any = false;
  SDL_Event event;
  for (;;) {
    if (endPromptShown.exchange(false)) DiscardPendingKeys();
    PassKeys();
    if (!SDL_PollEvent(&event)) break;
    any = true;
    switch (event.type) {
      case SDL_QUIT: closeRequested = true; break;
      case SDL_KEYDOWN: HandleKey(event.key.keysym); break;
      case SDL_KEYUP:
        if (event.key.keysym.sym == heldKey) heldKey = SDLK_UNKNOWN;
        break;
      case SDL_ACTIVEEVENT:
        // Losing the keyboard ends SDL's repeat (it releases every key); the window's record follows.
        if (!event.active.gain && (event.active.state & SDL_APPINPUTFOCUS)) heldKey = SDLK_UNKNOWN;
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
  if (TerminationRequested() || DisplayLost()) closeRequested = true;
  if (!closeRequested) {
    ApplyPendingResize(Clock::now());
    ForgetReleasedKeys(Clock::now());
  }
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
  const Uint32 flags = modeFlags | (mode.fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
  SDL_Surface* reopened = SDL_SetVideoMode(mode.width, mode.height, bitsPerPixel, flags);
  if (reopened == nullptr) {
    // SDL gave up the old surface with the old mode: ask for it again.
    const Uint32 oldFlags = modeFlags | (fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    reopened = SDL_SetVideoMode(fullScreen ? desktop.width : windowedWidth,
                                fullScreen ? desktop.height : windowedHeight, bitsPerPixel, oldFlags);
    if (reopened == nullptr) {
      closeRequested = true;  // no window left to show the game in
      return false;
    }
    surface = reopened;
  } else {
    surface = reopened;
    fullScreen = mode.fullScreen;
  }
  SetConsolePalette(surface);
  MakeCanvas();
  SetWindowClass();
  KeepKeyStateToKeyEvents();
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
  if (IsBreak(keysym)) {
    closeRequested = true;
  } else if (keysym.sym == SDLK_PAUSE) {
    TypeAhead(std::nullopt);
  } else if ((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (keysym.mod & KMOD_ALT)) {
    ToggleFullScreen();
  } else if (const auto key = TranslateKey(keysym)) {
    heldKey = keysym.sym;
    heldScanCode = keysym.scancode;
    TypeAhead(*key);
  }
}

void Window::TypeAhead(std::optional<Key> key) {
  // The window's keys and the console's queue together hold what a keyboard buffer holds; a
  // pause is no key and always has its turn.
  if (key && typedAhead.size() + console.QueuedKeys() >= keyQueueCapacity) return;
  typedAhead.push_back(key);
  PassKeys();
}

void Window::PassKeys() {
  // The game gets the next key only while it waits with none queued. Then it cannot be on its way
  // to the end-of-run prompt, and once it waits there the console has told of the prompt already,
  // so every key pressed before the prompt is dropped here, none reaches the prompt.
  while (!typedAhead.empty() && console.Waiting()) {
    if (endPromptShown.exchange(false)) {
      DiscardPendingKeys();
      return;
    }
    const std::optional<Key> key = typedAhead.front();
    typedAhead.pop_front();
    if (key) {
      console.PressKey(*key);
    } else {
      console.Pause();
    }
  }
}

void Window::DiscardPendingKeys() {
  // The keys not passed on yet go, and every event the server sent before now comes into SDL's
  // queue and the keys among them go too: the end-of-run prompt waits for a key pressed after it
  // appeared. Ctrl+Break still ends the run.
  typedAhead.clear();
  if (display != nullptr) XSync(display, False);
  SDL_PumpEvents();
  SDL_Event keys[64];
  int count;
  while ((count = SDL_PeepEvents(keys, 64, SDL_GETEVENT, SDL_KEYDOWNMASK)) > 0) {
    for (int i = 0; i < count; ++i) {
      if (IsBreak(keys[i].key.keysym)) closeRequested = true;
    }
  }
  StopRepeat();
}

void Window::StopRepeat() {
  if (heldKey == SDLK_UNKNOWN) return;
  // Setting the repeat again clears the key SDL repeats; the key counts as up, so its next press is new.
  SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
  SDL_GetKeyState(nullptr)[heldKey] = SDL_RELEASED;
  heldKey = SDLK_UNKNOWN;
}

void Window::CheckHeldKey() {
  if (heldKey == SDLK_UNKNOWN || display == nullptr || heldScanCode == 0) return;
  const auto now = Clock::now();
  if (now < nextHeldCheck) return;
  nextHeldCheck = now + heldKeyCheck;
  // The server knows which keys are down wherever their events went: a key released while
  // another window had the keyboard, or under a grab, is up here though SDL never heard of it.
  char keys[32];
  XQueryKeymap(display, keys);
  if (!(keys[heldScanCode / 8] & (1 << (heldScanCode % 8)))) StopRepeat();
}

void Window::ToggleFullScreen() {
  if (!fullScreen) {
    pendingResize.reset();
    windowedWidth = surface->w;
    windowedHeight = surface->h;
    // The desktop's own resolution, so the monitor keeps its mode and the picture is scaled sharp.
    if (desktop.width > 0 && desktop.height > 0 && SetMode(Mode{desktop.width, desktop.height, true})) {
      movedFrom = PlaceFullScreenWithoutWindowManager();
    }
  } else {
    // The focus moves to the window before the full screen goes, so that no key's release is lost
    // on the way (SDL would take the key as held, and drop its next press).
    TakeFocusWithoutWindowManager();
    if (SetMode(Mode{windowedWidth, windowedHeight, false})) {
      if (movedFrom) MoveWindowBack(*movedFrom);
      TakeFocusWithoutWindowManager();
    }
    movedFrom.reset();
  }
}

bool Window::Draw() {
  if (DisplayLost()) return false;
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
  // An 8-bit window is drawn on a 32-bit canvas of its size, whose palette indices are then copied over.
  SDL_Surface* const drawnOn = canvas != nullptr ? canvas : surface;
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
      {static_cast<std::uint32_t*>(drawnOn->pixels), std::size_t(drawnOn->pitch) / 4}, drawnOn->w, drawnOn->h};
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
    if (canvas != nullptr) CopyCanvas(SDL_Rect{0, 0, Uint16(surface->w), Uint16(surface->h)});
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
        rects[rectCount] = SDL_Rect{Sint16(r.x), Sint16(r.y), Uint16(r.width), Uint16(r.height)};
        if (canvas != nullptr) CopyCanvas(rects[rectCount]);
        ++rectCount;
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

void Window::CopyCanvas(const SDL_Rect& rect) {
  // The canvas holds palette indices, one 8-bit pixel each.
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(canvas->pixels) +
                                                              std::size_t(y) * canvas->pitch);
    auto* to = static_cast<Uint8*>(surface->pixels) + std::size_t(y) * surface->pitch;
    for (int x = rect.x; x < rect.x + rect.w; ++x) to[x] = static_cast<Uint8>(from[x]);
  }
}

void Window::Wait() {
  if (DisplayLost()) return;
  CheckHeldKey();
  SDL_PumpEvents();
  SDL_Event pending;
  if (SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0 || TerminationRequested() || endPromptShown ||
      DisplayLost()) {
    return;
  }

  const auto now = Clock::now();
  auto until = now + std::chrono::hours(1);
  if (view.cursorShown) until = std::min(until, nextBlink);
  if (changePending || presentDue) until = std::min(until, lastPresent + frameInterval);
  // SDL makes key repeats, and sees events pushed by other threads, only while it is pumped. A
  // repeat is due once its interval has passed, so pumping often keeps the repeats on time.
  if (heldKey != SDLK_UNKNOWN) until = std::min(until, now + repeatPump);
  // Keys typed ahead go to the game as soon as it waits (it tells, but not between two polls).
  if (!typedAhead.empty()) until = std::min(until, now + std::chrono::milliseconds(1));
  if (displayFd < 0) until = std::min(until, now + std::chrono::milliseconds(10));
  if (pendingResize) until = std::min(until, resizeDue);
  if (keyboardCheckUntil) until = std::min(until, nextKeyboardCheck);
  const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));

  // While a frame waits for its turn, a further change need not wake the thread.
  const bool frameWaiting = changePending || presentDue;
  pollfd fds[3] = {
      {frameWaiting ? -1 : wakeFd, POLLIN, 0}, {TerminationFd(), POLLIN, 0}, {displayFd, POLLIN | POLLRDHUP, 0}};
  poll(fds, 3, static_cast<int>(timeout.count()));
  // The server went away (it ended, or it cut this client off): the run ends before Xlib reads
  // the end of the connection and calls its handler.
  if (fds[2].revents & (POLLHUP | POLLRDHUP | POLLERR)) lost = true;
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
    std::fprintf(stderr,
                 "hollowmerle: cannot open the window: %s\n"
                 "hollowmerle: hollowmerle-term plays the game in a terminal\n",
                 error.c_str());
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
  if (window->DisplayLost()) {
    std::fputs(lostTheDisplay, stderr);
    return lostDisplayStatus;
  }
  return 0;
}

}  // namespace hollowmerle
