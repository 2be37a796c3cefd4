/*
 * Works out whole-number scales from values the caller hands in, without asking the X server
 * anything. DesktopScale tries the resource string first and the GDK_SCALE text second, so a
 * usable dpi wins even when it comes to 1; ScaleThatFits cuts a wanted scale down to the desktop.
 * Both return at least 1 and keep no state.
 */
#include "window/x11_desktop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "raster/raster.h"

namespace hollowmerle {
namespace {

constexpr int largestDesktopScale = 8;

// The number at the start of `text` after spaces and tabs; nothing when there is none.
bool LeadingNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end != text.data();
}

// The value of `Xft.dpi` in a resource string, one `name:\tvalue` a line; 0 when it is not there.
double XftDpi(std::string_view resources) {
  constexpr std::string_view name = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    double dpi = 0;
    if (line.starts_with(name) && LeadingNumber(line.substr(name.size()), dpi) && dpi > 0) return dpi;
    // The last line may lack its newline: `end` is then the whole size, and the bound keeps the
    // cut within the view.
    resources.remove_prefix(std::min(end + 1, resources.size()));
  }
  return 0;
}

}  // namespace

int DesktopScale(const char* resources, const char* gdkScale) {
  if (resources != nullptr) {
    if (const double dpi = XftDpi(resources); dpi > 0) {
      // 144 dpi gives 1.5 and rounds to 2, 120 gives 1.25 and so 1, and 40 rounds to 0, which is
      // raised to 1.
      return std::clamp(static_cast<int>(std::lround(dpi / 96.0)), 1, largestDesktopScale);
    }
  }
  if (gdkScale != nullptr) {
    int scale = 0;
    const std::string_view text(gdkScale);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // Here the whole text must be the number: "2" counts, while "2x" and "1.5" leave the scale at
    // 1.
    if (error == std::errc() && end == text.data() + text.size() && scale >= 1) {
      return std::min(scale, largestDesktopScale);
    }
  }
  return 1;
}

int ScaleThatFits(int wanted, int desktopWidth, int desktopHeight) {
  if (desktopWidth <= 0 || desktopHeight <= 0) return std::max(wanted, 1);
  const int fits = std::min(desktopWidth / windowWidth, desktopHeight / windowHeight);
  return std::max(1, std::min(wanted, fits));
}

}  // namespace hollowmerle
