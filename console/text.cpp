/*
 * Each helper builds its result in a new string, so the caller's text is never changed.
 */
#include "console/text.h"

namespace hollowmerle {

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Comparing with the letters themselves, not calling toupper, keeps the result independent of
    // the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string TrimRight(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  // For "GO  " last is 1, so two characters stay.
  return std::string(last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1));
}

std::string TrimLeft(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Empty or all-space text gives npos, for which substr would throw std::out_of_range.
  return std::string(first == std::string_view::npos ? std::string_view{} : text.substr(first));
}

}  // namespace hollowmerle
