/*
 * Collects events through SDL's event filter and hands them out in the order they came. The filter
 * is static and serves the one instance that Open named last; before that, SDL queues events
 * itself. Pump offers events to its taker until one has to be queued, and outside a pump they go
 * straight into the instance's own queue.
 */
#include "window/event_queue.h"

#include <algorithm>
#include <utility>

namespace hollowmerle {

EventQueue::EventQueue() { SDL_SetEventFilter(Filter); }

EventQueue::~EventQueue() {
  // Another queue may have been opened since, and it must go on receiving events.
  if (filled == this) filled = nullptr;
}

void EventQueue::Open() { filled = this; }

int EventQueue::Filter(const SDL_Event* event) {
  EventQueue* queue = filled;
  if (queue == nullptr) return 1;
  if (queue->taker == nullptr || queue->queueing) {
    queue->queued.push_back(*event);
    return 0;
  }
  switch ((*queue->taker)(*event)) {
    case Offer::Taken: queue->took = true; return 0;
    case Offer::Queued:
      // For the rest of this pump later events bypass the taker, or they would overtake this one.
      queue->queueing = true;
      queue->queued.push_back(*event);
      return 0;
    case Offer::LeftToSdl: return 1;
  }
  return 1;
}

bool EventQueue::Pump(const Taker& take) {
  // An event already waiting comes first: this pump's events go behind it.
  queueing = Any();
  took = false;
  taker = &take;
  SDL_PumpEvents();
  taker = nullptr;
  queueing = false;
  return std::exchange(took, false);
}

bool EventQueue::Next(SDL_Event& event) {
  // SDL's events are the older ones: the filter leaves it none while the own queue holds any.
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) return true;
  if (queued.empty()) return false;
  event = queued.front();
  queued.pop_front();
  return true;
}

bool EventQueue::Any() const {
  SDL_Event pending;
  return !queued.empty() || SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

void EventQueue::DropKeyPresses(const std::function<void(const SDL_keysym&)>& dropped) {
  SDL_Event keys[64];
  int count;
  // Takes up to 64 at a time until none is left; releases stay.
  while ((count = SDL_PeepEvents(keys, 64, SDL_GETEVENT, SDL_KEYDOWNMASK)) > 0) {
    for (int i = 0; i < count; ++i) dropped(keys[i].key.keysym);
  }
  std::erase_if(queued, [&](const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return false;
    dropped(event.key.keysym);
    return true;
  });
}

void EventQueue::DropKeysSince(std::size_t mark) {
  // A mark beyond the end drops nothing: mark 5 with 3 queued becomes 3, the end.
  const auto first = queued.begin() + static_cast<std::ptrdiff_t>(std::min(mark, queued.size()));
  queued.erase(
      std::remove_if(first, queued.end(),
                     [](const SDL_Event& event) { return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP; }),
      queued.end());
}

void EventQueue::ForEachSince(std::size_t mark, const std::function<void(const SDL_Event&)>& read) const {
  for (std::size_t i = mark; i < queued.size(); ++i) read(queued[i]);
}

}  // namespace hollowmerle
