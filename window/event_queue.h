// The events SDL reads and the window is yet to handle.
//
// Keys go to the window as SDL reads them from the server, through SDL's event filter, not
// through SDL's queue: that holds 128 events, and a window that runs late finds more than that
// waiting (a burst of 74 letters is 148 presses and releases), which SDL would drop. The rest
// waits in the window's own queue, which has no bound: over the compatibility layer a few quick
// switches of full screen read more than 128 events while the mode changes (SDL 2 pumps the
// server meanwhile). Once an event goes into the window's queue, every later one does too, so all
// are handled in the order they came.
//
// SDL 1.2's event filter has no pointer of its own: the queue that the filter fills is the one
// static pointer of the window, set while that queue is open and nowhere else.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <functional>

namespace hollowmerle {

class EventQueue {
 public:
  // What the window did with an event offered as SDL read it.
  enum class Offer {
    Taken,     // handled already
    Queued,    // to be handled in turn, with every event after it
    LeftToSdl  // into SDL's own queue
  };
  using Taker = std::function<Offer(const SDL_Event&)>;

  // Gives SDL the queue's filter; before any event comes, since setting it throws away the events queued so far.
  EventQueue();
  // Stops filling the queue, if it does.
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // From now on SDL's filter fills this queue; until then SDL keeps its events in its own.
  void Open();

  // Reads the server's events, offering each to `take` as it is read while no event waits in the
  // queue; true when one was taken.
  bool Pump(const Taker& take);
  // Takes the next event to handle, from SDL's queue (what came before the window) and then the
  // window's own; false when both are empty.
  bool Next(SDL_Event& event);
  // True when an event waits in SDL's queue or the window's own.
  bool Any() const;
  // Takes every key press out of both queues, telling `dropped` of each in turn.
  void DropKeyPresses(const std::function<void(const SDL_keysym&)>& dropped);

  // How many events the window's queue holds now: the mark of what comes after.
  std::size_t Mark() const { return queued.size(); }
  // Takes every key press and release that came after `mark` out of the queue.
  void DropKeysSince(std::size_t mark);
  // Tells `read` of every event that came after `mark`, in order.
  void ForEachSince(std::size_t mark, const std::function<void(const SDL_Event&)>& read) const;

 private:
  // SDL's event filter: offers the event to the window while it pumps, else queues it.
  static int Filter(const SDL_Event* event);

  static inline EventQueue* filled = nullptr;  // the open queue, for SDL's filter
  std::deque<SDL_Event> queued;
  const Taker* taker = nullptr;  // while the window's own pump is under way
  bool queueing = false;         // an event of this pump went into the queue: the later ones follow it there
  bool took = false;             // a key of this pump was taken as read
};

}  // namespace hollowmerle
