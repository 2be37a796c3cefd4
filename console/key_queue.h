// The keys pressed but not yet taken by the game, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/key.h"

namespace hollowmerle {

inline constexpr std::size_t keyQueueCapacity = 15;

// A fixed ring of keys; not locked by itself (the console guards it).
class KeyQueue {
 public:
  // Adds a key; false, and the key is dropped, when the queue is full.
  bool Push(Key key);
  // Removes and returns the oldest key, if any.
  std::optional<Key> Pop();
  void Clear() { count = 0; }
  bool Empty() const { return count == 0; }
  std::size_t Size() const { return count; }

 private:
  std::array<Key, keyQueueCapacity> keys{};
  std::size_t first = 0;
  std::size_t count = 0;
};

}  // namespace hollowmerle
