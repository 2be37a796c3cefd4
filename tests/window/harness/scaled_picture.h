// The game's picture found scaled in a larger capture: where it stands, each block one colour,
// and the 1x picture it shrinks back to.
#pragma once

#include <optional>
#include <string>

#include "harness/decode.h"

namespace hollowmerle::e2e {

inline constexpr int pictureWidth = 640;
inline constexpr int pictureHeight = 400;

// Where the picture is expected in a capture.
struct ScaledAt {
  int scale;
  int x;
  int y;
};

// The largest whole scale that fits an area, centred; 1x from the corner when none fits.
ScaledAt ExpectedPlacement(int width, int height);

// Reads the 640x400 picture back from `capture`, where it stands scaled as `at` says. Nothing,
// with the reason in `why`, unless every scale x scale block is one colour and everything
// outside the picture is black.
std::optional<Capture> Downsample(const Capture& capture, ScaledAt at, std::string& why);

// The first pixel where two captures of the same size differ, for messages; empty when none does.
std::string FirstDifference(const Capture& seen, const Capture& expected);

// The top-left `width` x `height` pixels of a capture.
Capture Crop(const Capture& capture, int width, int height);

}  // namespace hollowmerle::e2e
