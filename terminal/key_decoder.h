// Turns the bytes a terminal sends into the keys the game gets: UTF-8 into code page 437, the
// escape sequences of the common terminals into extended keys, and a lone Escape into Escape.
//
// It is a pure state machine: no clock, no descriptor. The caller feeds bytes as they come and,
// when Pending() stays true for escapeWait with no further byte, calls Timeout().
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "console/utf8.h"

namespace hollowmerle {

class KeyDecoder {
 public:
  // How long an Escape waits for the rest of a sequence before it counts as the Escape key.
  static constexpr std::chrono::milliseconds escapeWait{100};

  // Adds a sequence the terminal sends for an extended key (from terminfo); it wins over the built-in forms.
  void AddSequence(std::string_view sequence, Key key);
  // Decodes bytes, appending the keys they complete to `keys`.
  void Feed(std::string_view bytes, std::vector<Key>& keys);
  // True while an escape sequence or a UTF-8 character is incomplete.
  bool Pending() const { return state != State::Ground; }
  // Ends what is pending: a lone Escape becomes Escape; a partial sequence or character is dropped.
  void Timeout(std::vector<Key>& keys);

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8, X10Mouse };

  // Takes one byte in the state the decoder is in.
  void FeedByte(std::uint8_t byte, std::vector<Key>& keys);
  // Takes a byte outside any sequence or character: a key, or the start of one.
  void Ground(std::uint8_t byte, std::vector<Key>& keys);
  // The key of a finished CSI sequence, or nothing.
  void FinishCsi(std::uint8_t final, std::vector<Key>& keys);
  // The key of a finished SS3 sequence (ESC O), or nothing.
  void FinishSs3(std::uint8_t final, std::vector<Key>& keys);
  // True, with the key emitted, when the sequence so far is one of the added ones.
  bool MatchAdded(std::vector<Key>& keys);
  // Back to no sequence and no character under way.
  void Reset();

  struct Added {
    std::string sequence;
    Key key;
  };

  State state = State::Ground;
  std::string sequence;    // the bytes of the escape sequence so far, from ESC on
  std::string params;      // a CSI or SS3 sequence's parameter and intermediate bytes
  int mouseBytesLeft = 0;  // the bytes of an X10 mouse report still to come
  Utf8Decoder utf8;        // a UTF-8 character under way
  std::vector<Added> added;
};

}  // namespace hollowmerle
