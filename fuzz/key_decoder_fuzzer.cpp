// The terminal's key decoder on arbitrary bytes: however the bytes are split into reads, it gives
// the same keys, pressed or pasted alike, and ends a paste at the same place; an extended key is
// one the game knows; nothing stays pending after the Escape wait.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using hollowmerle::Key;
using hollowmerle::KeyDecoder;
using hollowmerle::KeyRun;

// One key as the decoder gave it, pressed or pasted, or (with no key) the end of a paste.
struct Decoded {
  bool pasted = false;
  Key key;
  bool pasteEnded = false;

  bool operator==(const Decoded&) const = default;
};

// Stops the run with a message; libFuzzer keeps the input.
void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "key_decoder_fuzzer: %s\n", what);
    std::abort();
  }
}

// True for the extended keys the decoder may give: the console's named keys and its Alt keys.
bool KnownExtendedKey(Key key) {
  for (const auto& entry : hollowmerle::namedKeys) {
    if (entry.key == key) return true;
  }
  for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")) {
    if (hollowmerle::AltKeyOf(c) == key) return true;
  }
  return false;
}

// What the whole input gives, fed in reads whose lengths come from `splits`.
std::vector<Decoded> Decode(std::string_view bytes, std::string_view splits) {
  KeyDecoder decoder;
  std::vector<Decoded> decoded;
  std::size_t i = 0;
  for (std::size_t s = 0; i < bytes.size(); ++s) {
    const std::size_t n = splits.empty() ? bytes.size() : 1 + static_cast<unsigned char>(splits[s % splits.size()]) % 7;
    std::vector<KeyRun> runs;
    decoder.Feed(bytes.substr(i, n), runs);
    for (const KeyRun& run : runs) {
      Check(run.pasted || !run.pasteGoesOn, "keys pressed that go on as a paste");
      for (const Key key : run.keys) decoded.push_back({run.pasted, key, false});
      if (run.pasted && !run.pasteGoesOn) decoded.push_back({true, Key{}, true});
    }
    i += n;
  }
  std::vector<Key> keys;
  decoder.Timeout(keys);
  for (const Key key : keys) decoded.push_back({false, key, false});
  Check(!decoder.Pending(), "something is still pending after the Escape wait");
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes, up to a NUL, say how to split the reads; the rest is what the terminal sent.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view splits = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
  const std::string_view bytes = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::vector<Decoded> whole = Decode(bytes, {});
  Check(Decode(bytes, splits) == whole, "the keys depend on how the bytes were split into reads");
  Check(Decode(bytes, "\x00") == whole, "the keys differ when the bytes come one at a time");
  for (const Decoded& d : whole) {
    Check(d.pasteEnded || !d.key.IsExtended() || KnownExtendedKey(d.key), "an unknown extended key");
  }
  return 0;
}
