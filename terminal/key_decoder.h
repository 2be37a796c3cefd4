// Turns the bytes a terminal sends into the keys the game gets: UTF-8 into code page 437, the
// escape sequences of the common terminals into extended keys, a lone Escape into Escape, and a
// bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~) into text that arrived as one piece.
//
// It is a pure state machine: no clock, no descriptor. The caller feeds bytes as they come and,
// when Pending() stays true for escapeWait with no further byte, calls Timeout(). It keeps no
// more than a sequence's bytes: what a paste brings is handed out with the read that brought it,
// however long the paste goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "console/utf8.h"

namespace hollowmerle {

// Keys in the order the terminal sent them: pressed one by one, or pasted text.
struct KeyRun {
  bool pasted = false;
  std::vector<Key> keys;
  bool pasteGoesOn = false;  // pasted: the paste goes on in the next read (a line it leaves open stays open)

  bool operator==(const KeyRun&) const = default;
};

class KeyDecoder {
 public:
  // How long an Escape waits for the rest of a sequence before it counts as the Escape key.
  static constexpr std::chrono::milliseconds escapeWait{100};

  // Adds a sequence the terminal sends for an extended key (from terminfo); it wins over the built-in forms.
  void AddSequence(std::string_view sequence, Key key);
  // Decodes bytes, appending what they complete to `runs`: the keys pressed, and a paste's text.
  // The text of a paste that ends here comes as a run of its own, empty when nothing came since
  // the last read; the text of one that goes on, as far as it came, with pasteGoesOn.
  void Feed(std::string_view bytes, std::vector<KeyRun>& runs);
  // Decodes bytes, appending their keys to `keys`, pasted and pressed alike.
  void Feed(std::string_view bytes, std::vector<Key>& keys);
  // True while an escape sequence or a UTF-8 character is incomplete outside a paste. Inside one
  // nothing waits for a clock: the rest comes with the paste.
  bool Pending() const { return !pasting && state != State::Ground; }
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
  // Takes one byte of a paste: text, or a part of the sequence that ends the paste.
  void PasteByte(std::uint8_t byte, std::vector<Key>& keys);
  // Takes one byte of a paste's text, as a piped line's byte is typed.
  void PasteText(std::uint8_t byte, std::vector<Key>& keys);
  // Back to no sequence and no character under way (a paste goes on).
  void Reset();

  struct Added {
    std::string sequence;
    Key key;
  };

  State state = State::Ground;
  std::string sequence;        // the bytes of the escape sequence so far, from ESC on
  std::string params;          // a CSI or SS3 sequence's parameter and intermediate bytes
  int mouseBytesLeft = 0;      // the bytes of an X10 mouse report still to come
  Utf8Decoder utf8;            // a UTF-8 character under way
  bool pasting = false;        // between the start and the end of a bracketed paste
  std::size_t endMatched = 0;  // the bytes of the paste's end sequence seen so far
  bool pasteAfterCr = false;   // the paste's last byte was CR: an LF after it ends no second line
  std::vector<Added> added;
};

}  // namespace hollowmerle
