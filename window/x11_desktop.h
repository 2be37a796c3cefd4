// What the window asks of the X desktop beside SDL 1.2: its scale on a HiDPI desktop, the
// window's class and size, the keyboard focus where no window manager gives it, and whether
// any key is held.
#pragma once

#include <SDL.h>

#include <optional>

namespace hollowmerle {

// The desktop's scale: Xft.dpi / 96 rounded, from the X resources (`resources`, the
// RESOURCE_MANAGER string, may be null); else GDK_SCALE (`gdkScale`, may be null); else 1.
int DesktopScale(const char* resources, const char* gdkScale);

// The desktop's scale read through SDL's display connection and the environment.
int DesktopScaleOfDisplay();

// The largest scale up to `wanted` at which the window fits a desktop of that size (0 when unknown); at least 1.
int ScaleThatFits(int wanted, int desktopWidth, int desktopHeight);

// The size the window has on the display now (its window manager's frame aside); false where
// SDL has no X window.
bool CurrentWindowSize(int& width, int& height);

// Names the window's class (WM_CLASS) `hollowmerle`, which docks match to the desktop entry.
void SetWindowClass();

// Where no window manager gives the focus, gives it to the window: leaving full screen leaves
// the pointer outside the restored window, and keys typed meanwhile would go to the root window.
void TakeFocusWithoutWindowManager();

// A window's place on the screen.
struct WindowPosition {
  int x;
  int y;
};

// Where no window manager places windows, moves a window of the whole screen's size to the
// screen's corner: SDL 2 (under the compatibility layer) makes the window full screen in place.
// Where it moved the window from, when it did.
std::optional<WindowPosition> PlaceFullScreenWithoutWindowManager();
// Puts the window back there once it is a window again.
void MoveWindowBack(WindowPosition position);

// Keeps SDL's idea of the held keys to the key events it gets. Otherwise it also takes the
// keyboard's state whenever the focus or the pointer enters its window, which a mode change
// makes happen while keys are down: classic SDL 1.2 then takes a key released meanwhile as held,
// and drops its next press as no change; SDL 2 takes the keyboard as it is when it reads the
// event, not as it was then, and lets go of the Alt of an Alt+Enter still in the queue, whose
// Enter then ends the line.
void KeepKeyStateToKeyEvents();

// True when the display reports no key held down; false when some is, or it cannot tell.
bool NoKeyHeld();

}  // namespace hollowmerle
