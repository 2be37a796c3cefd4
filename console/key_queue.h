// The keys pressed but not yet taken by the game, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/key.h"

namespace hollowmerle {

inline constexpr std::size_t keyQueueCapacity = 15;

// A key as the console keeps it until the game takes it.
struct QueuedKey {
  Key key;
  bool restOfLine = false;  // the key goes on with a line of text that the key before it began
};

// A fixed ring of keys; not locked by itself (the console guards it).
class KeyQueue {
 public:
  // Adds a key; false, and the key is dropped, when the queue is full.
  bool Push(QueuedKey key);
  // Removes and returns the oldest key, if any.
  std::optional<QueuedKey> Pop();
  // The oldest key, if any, left in the queue.
  const QueuedKey* Front() const { return count == 0 ? nullptr : &keys[first]; }
  void Clear() { count = 0; }
  bool Empty() const { return count == 0; }
  std::size_t Size() const { return count; }

 private:
  std::array<QueuedKey, keyQueueCapacity> keys{};
  std::size_t first = 0;
  std::size_t count = 0;
};

}  // namespace hollowmerle
