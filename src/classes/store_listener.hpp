#pragma once
// What mirrors kept by position need to hear from a simple store to stay in step with it: mirrors
// by edge-store position (one cell per edge, in edge-store order) hear of the swap-with-last
// removal of an entry and of the clearing of all of them; mirrors by node slot hear of a removed
// node and of the renumbering of slots by a compaction. Appends need no word (a new edge or node
// takes the next position or slot), and a compaction keeps edge positions. Called inside
// mutations: a listener must not reach back into the store or run code that could.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx_classes {

class StoreListener {
 public:
  // The entry at `pos` left; the one at `last` (the old last position) moved into `pos` unless
  // they are the same.
  virtual void edge_removed(std::size_t pos, std::size_t last) noexcept = 0;
  virtual void edges_cleared() noexcept = 0;
  // The node in `slot` left (its edges were reported before).
  virtual void node_removed(std::uint64_t slot) noexcept = 0;
  // Old slot -> new slot, kNoSlot for holes.
  virtual void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept = 0;
  // Before a compaction's first change, with its map: a listener that needs memory to follow it
  // makes it here (running out calls the compaction off), so that slots_compacted allocates nothing.
  virtual void ready_for_compaction(const std::vector<std::uint64_t>& old_to_new) { (void)old_to_new; }

 protected:
  ~StoreListener() = default;
};

// The listener of one store object: it stays with that object when another store is moved or
// copied into it, and a store made by moving or copying starts without one, since the listener
// belongs to whoever owns the store, not to its contents.
class ListenerCell {
 public:
  ListenerCell() = default;
  ListenerCell(const ListenerCell&) noexcept {}
  ListenerCell(ListenerCell&&) noexcept {}
  ListenerCell& operator=(const ListenerCell&) noexcept { return *this; }
  ListenerCell& operator=(ListenerCell&&) noexcept { return *this; }

  void set(StoreListener* l) noexcept { listener_ = l; }
  StoreListener* get() const noexcept { return listener_; }

  // Each passes the event on when there is a listener.
  void edge_removed(std::size_t pos, std::size_t last) const noexcept {
    if (listener_) listener_->edge_removed(pos, last);
  }
  void edges_cleared() const noexcept {
    if (listener_) listener_->edges_cleared();
  }
  void node_removed(std::uint64_t slot) const noexcept {
    if (listener_) listener_->node_removed(slot);
  }
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) const noexcept {
    if (listener_) listener_->slots_compacted(old_to_new);
  }
  void ready_for_compaction(const std::vector<std::uint64_t>& old_to_new) const {
    if (listener_) listener_->ready_for_compaction(old_to_new);
  }

 private:
  StoreListener* listener_ = nullptr;
};

}  // namespace qvx_classes
