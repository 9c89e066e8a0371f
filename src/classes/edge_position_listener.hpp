#pragma once
// What a mirror kept by edge position (one cell per edge, in edge-store order) needs to hear from a
// simple store to stay in step with it: the swap-with-last removal of an entry and the clearing of
// all of them. Appends need no word (a new edge takes the next position) and compaction keeps
// positions. Called inside mutations: a listener must not reach back into the store or run code
// that could.

#include <cstddef>

namespace qvx_classes {

class EdgePositionListener {
 public:
  // The entry at `pos` left; the one at `last` (the old last position) moved into `pos` unless
  // they are the same.
  virtual void edge_removed(std::size_t pos, std::size_t last) noexcept = 0;
  virtual void edges_cleared() noexcept = 0;

 protected:
  ~EdgePositionListener() = default;
};

// The listener of one store object: it stays with that object when another store is moved or
// copied into it, and a store made by moving or copying starts without one, since the listener
// belongs to whoever owns the store, not to its contents.
class EdgeListenerCell {
 public:
  EdgeListenerCell() = default;
  EdgeListenerCell(const EdgeListenerCell&) noexcept {}
  EdgeListenerCell(EdgeListenerCell&&) noexcept {}
  EdgeListenerCell& operator=(const EdgeListenerCell&) noexcept { return *this; }
  EdgeListenerCell& operator=(EdgeListenerCell&&) noexcept { return *this; }

  void set(EdgePositionListener* l) noexcept { listener_ = l; }
  void removed(std::size_t pos, std::size_t last) const noexcept {
    if (listener_ != nullptr) listener_->edge_removed(pos, last);
  }
  void cleared() const noexcept {
    if (listener_ != nullptr) listener_->edges_cleared();
  }

 private:
  EdgePositionListener* listener_ = nullptr;
};

}  // namespace qvx_classes
