#pragma once
// Owned texts made ahead for the decimal labels past the static ones (33 and up) that a single
// change's record may carry: its key and its count. A change makes them before it changes anything
// (next to EvidenceLedger::reserve_next), so writing its record after the change cannot run out of memory.
// They are kept per thread and stay until a label takes one, so a run of changes whose labels are
// all static pays one comparison for them.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/index_label.hpp"
#include "runtime/record_text.hpp"

namespace qvx::runtime {

class LabelRoom {
 public:
  static constexpr std::size_t kRooms = 2;  // a keyed edge's key and its count

  // Makes the rooms a label took; may throw (nothing else changes).
  static void ensure() {
    Pool& p = pool();
    if (p.ready == kRooms) [[likely]]
      return;
    for (; p.ready < kRooms; ++p.ready) p.rooms[p.ready] = RecordText::owned_room(kDigits);
  }

  // The label of `n`: static, written into a room made ahead, or (none left) a text of its own.
  static RecordText text(std::uint64_t n) {
    if (n < kBorrowedIndexLabels) return RecordText::fixed(index_label(n).view());
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    const std::string_view label(buf, static_cast<std::size_t>(end - buf));
    Pool& p = pool();
    if (p.ready > 0 && p.rooms[p.ready - 1].overwrite(label)) return std::move(p.rooms[--p.ready]);
    return RecordText::owned(label);
  }

 private:
  static constexpr std::size_t kDigits = 20;  // the longest label of a 64-bit count
  struct Pool {
    RecordText rooms[kRooms];
    std::size_t ready = 0;
  };
  static Pool& pool() noexcept {
    static thread_local Pool p;
    return p;
  }
};

}  // namespace qvx::runtime
