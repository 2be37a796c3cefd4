// The SDL 1.2 libraries the window tests run the game on: classic SDL 1.2, and the compatibility
// layer over SDL 2 that scripts/install-deps.sh unpacks beside the build.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness/session.h"

namespace hollowmerle::e2e {

// An SDL 1.2 library the game can run on.
struct Library {
  const char* name;
  std::string dir;                       // where libSDL-1.2.so.0 is; empty for the system's
  std::vector<std::string> environment;  // settings of the library
};

inline const Library classic{"Classic", "", {}};
inline const Library compat{"Compat", SDL12_COMPAT_DIR, {}};

// A session on this screen with this library.
inline SessionOptions On(ScreenGeometry screen, const Library& library) {
  return SessionOptions::On(screen, library.dir).WithEnvironment(library.environment);
}

// gtest names a failing case by this.
inline void PrintTo(const Library& library, std::ostream* out) { *out << library.name; }

}  // namespace hollowmerle::e2e

// Skips the test where the compatibility layer is not unpacked (scripts/install-deps.sh does that).
#define SKIP_WITHOUT(library)                                                                   \
  if (!(library).dir.empty() && !std::filesystem::exists((library).dir + "/libSDL-1.2.so.0")) { \
    GTEST_SKIP() << "the SDL 1.2 compatibility layer is not in " << (library).dir               \
                 << " (scripts/install-deps.sh test unpacks it)";                               \
  }
