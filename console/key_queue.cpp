/*
 * Keeps keys in a ring by start and count: with first 13 and count 4, Push fills slot 2.
 */
#include "console/key_queue.h"

namespace hollowmerle {

bool KeyQueue::Push(QueuedKey key) {
  if (count == keys.size()) return false;
  keys[(first + count) % keys.size()] = key;
  ++count;
  return true;
}

std::optional<QueuedKey> KeyQueue::Pop() {
  if (count == 0) return std::nullopt;
  const QueuedKey key = keys[first];
  first = (first + 1) % keys.size();
  --count;
  return key;
}

}  // namespace hollowmerle
