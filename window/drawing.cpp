#include "window/drawing.h"

#include <algorithm>

#include "console/palette.h"

namespace hollowmerle {

WindowFrame::WindowFrame(Console& c, SDL_Surface* s, Placement p)
    : surface(s), placement(p), renderer(MapPalette()), shown(c) {
  MakeCanvas();
}

WindowFrame::~WindowFrame() {
  if (canvas != nullptr) SDL_FreeSurface(canvas);
}

void WindowFrame::Reset(SDL_Surface* s, Placement p) {
  surface = s;
  placement = p;
  MakeCanvas();
  renderer = FrameRenderer(MapPalette());
  shown.Invalidate();
  presentDue = true;
}

std::optional<WindowFrame::Clock::time_point> WindowFrame::NextDue() const {
  std::optional<Clock::time_point> due;
  const auto now = Clock::now();
  if (const auto blinkIn = shown.UntilBlink(BlinkTime(now))) {
    due = now + std::chrono::ceil<Clock::duration>(std::chrono::duration<double, std::milli>(*blinkIn));
  }
  if (changePending || presentDue)
    due = due ? std::min(*due, lastPresent + frameInterval) : lastPresent + frameInterval;
  return due;
}

void WindowFrame::MakeCanvas() {
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  canvas = nullptr;
  if (surface->format->BitsPerPixel != 32) {
    // The renderer writes 32-bit pixels (here the palette's indices), copied to the window's pixels.
    canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, surface->w, surface->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  }
}

MappedPalette WindowFrame::MapPalette() const {
  return hollowmerle::MapPalette([this](Rgb c) { return SDL_MapRGB(surface->format, c.red, c.green, c.blue); });
}

double WindowFrame::BlinkTime(Clock::time_point time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

bool WindowFrame::Draw() {
  const auto now = Clock::now();
  if (shown.Blink(BlinkTime(now))) changePending = true;
  if (!changePending && !presentDue) return false;
  if (now - lastPresent < frameInterval) return false;  // Wait comes back when the frame is due
  changePending = false;

  shown.Follow(BlinkTime(now));  // typing keeps the cursor lit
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
  const bool drawn = renderer.Render(shown.View(), shown.CursorLit(), source, &spans);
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

void WindowFrame::CopyCanvas(const SDL_Rect& rect) {
  // The canvas holds palette indices, one 8-bit pixel each.
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(canvas->pixels) +
                                                              std::size_t(y) * canvas->pitch);
    auto* to = static_cast<Uint8*>(surface->pixels) + std::size_t(y) * surface->pitch;
    for (int x = rect.x; x < rect.x + rect.w; ++x) to[x] = static_cast<Uint8>(from[x]);
  }
}

}  // namespace hollowmerle
