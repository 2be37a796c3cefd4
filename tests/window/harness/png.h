// Screenshots of the window as PNG files.
#pragma once

#include <string>

#include "harness/decode.h"

namespace hollowmerle::e2e {

// Writes the capture as an 8-bit RGB PNG; throws when the file cannot be written.
void WritePng(const Capture& capture, const std::string& path);

}  // namespace hollowmerle::e2e
