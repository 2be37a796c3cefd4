// The desktop's scale on a HiDPI desktop, and the window's scale that fits the desktop.
#pragma once

namespace hollowmerle {

// The desktop's scale: Xft.dpi / 96 rounded, from the X resources (`resources`, the
// RESOURCE_MANAGER string, may be null); else GDK_SCALE (`gdkScale`, may be null); else 1.
int DesktopScale(const char* resources, const char* gdkScale);

// The largest scale up to `wanted` at which the window fits a desktop of that size (0 when unknown); at least 1.
int ScaleThatFits(int wanted, int desktopWidth, int desktopHeight);

}  // namespace hollowmerle
