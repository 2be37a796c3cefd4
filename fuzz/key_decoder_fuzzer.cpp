// The terminal's key decoder on arbitrary bytes: however the bytes are split into reads, it gives
// the same keys; an extended key is one the game knows; nothing stays pending after the Escape wait.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using hollowmerle::Key;
using hollowmerle::KeyDecoder;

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

// The keys of the whole input, fed in reads whose lengths come from `splits`.
std::vector<Key> Decode(std::string_view bytes, std::string_view splits) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  std::size_t i = 0;
  for (std::size_t s = 0; i < bytes.size(); ++s) {
    const std::size_t n = splits.empty() ? bytes.size() : 1 + static_cast<unsigned char>(splits[s % splits.size()]) % 7;
    decoder.Feed(bytes.substr(i, n), keys);
    i += n;
  }
  decoder.Timeout(keys);
  Check(!decoder.Pending(), "something is still pending after the Escape wait");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes, up to a NUL, say how to split the reads; the rest is what the terminal sent.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view splits = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
  const std::string_view bytes = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::vector<Key> whole = Decode(bytes, {});
  Check(Decode(bytes, splits) == whole, "the keys depend on how the bytes were split into reads");
  Check(Decode(bytes, "\x00") == whole, "the keys differ when the bytes come one at a time");
  for (const Key key : whole) Check(!key.IsExtended() || KnownExtendedKey(key), "an unknown extended key");
  return 0;
}
