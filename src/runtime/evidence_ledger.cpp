#include "runtime/evidence_ledger.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

#include "runtime/detail/prefault.hpp"

namespace qvx::runtime {

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return b > kMax - a ? kMax : a + b; }
constexpr std::size_t kFirstSlots = 16;

// Appends the `count` records of a ring of `ring` slots from `head` on, in order: the run from the
// head, then the run that wraps to the front, each copied as one range.
void append_ring_records(std::vector<DecisionRecord>& to, const DecisionRecord* slots, std::size_t ring,
                         std::size_t head, std::size_t count) {
  const std::size_t first = std::min(count, ring - head);
  to.insert(to.end(), slots + head, slots + head + first);
  to.insert(to.end(), slots, slots + (count - first));
}

// The spare ring: a ring of kDefaultCapacity slots a ledger ended with, its records ended too (an
// empty vector keeping its block), which the next ledger to need a ring of that size takes. A
// conversion or copy makes such a ring for its result and the result's end frees it: taking the
// last one's pages back saves the fresh ones' faults (half a millisecond at every conversion of a
// graph whose records fill the ring). One is kept at most, so the process holds at most one ring
// more than its ledgers do. Its lock is only ever tried: a ledger that finds it taken frees or
// allocates its ring as it would without a spare.
constexpr std::size_t kSpareSlots = static_cast<std::size_t>(EvidenceLedger::kDefaultCapacity);

struct SpareRing {
  std::mutex lock;
  std::vector<DecisionRecord> ring;  // empty; its capacity kSpareSlots, or 0 when none is kept
};

// Never destroyed: ledgers may end during the program's exit, after this file's statics.
SpareRing& spare_ring() noexcept {
  alignas(SpareRing) static unsigned char storage[sizeof(SpareRing)];
  static SpareRing* const spare = ::new (static_cast<void*>(storage)) SpareRing;
  return *spare;
}

// An empty vector with room for `want` slots: the spare ring when it has that room (its pages are
// in), or else a fresh block, its pages populated.
std::vector<DecisionRecord> ring_of(std::size_t want) {
  if (want == kSpareSlots) {
    SpareRing& spare = spare_ring();
    if (spare.lock.try_lock()) {
      std::vector<DecisionRecord> taken;
      taken.swap(spare.ring);
      spare.lock.unlock();
      if (taken.capacity() == want) return taken;
    }
  }
  std::vector<DecisionRecord> fresh;
  fresh.reserve(want);
  detail::populate_pages_of(fresh, want);
  return fresh;
}

// Ends the records of a ring that is going and keeps its block as the spare, when it has the
// spare's size and none is kept; any other ring stays to be freed by its owner.
void park_ring(std::vector<DecisionRecord>& ring) noexcept {
  if (ring.capacity() != kSpareSlots) return;
  ring.clear();
  SpareRing& spare = spare_ring();
  if (!spare.lock.try_lock()) return;
  if (spare.ring.capacity() == 0) spare.ring.swap(ring);
  spare.lock.unlock();
}
}  // namespace

EvidenceLedger::~EvidenceLedger() { park_ring(slots_); }

bool EvidenceLedger::release_spare_ring() noexcept {
  std::vector<DecisionRecord> taken;
  SpareRing& spare = spare_ring();
  {
    std::lock_guard<std::mutex> hold(spare.lock);
    taken.swap(spare.ring);
  }
  return taken.capacity() != 0;
}

// A copy holds the live records only, in order from its first slot.
// A copy's records are those of `o` in the same order, so the records that are not `allow` are at
// the places `o` lists them: its list is the copy's, unless it waits to be rebuilt from the records.
EvidenceLedger::EvidenceLedger(const EvidenceLedger& o)
    : retired_records_(o.retired_records_), retained_capacity_(o.retained_capacity_) {
  slots_.reserve(o.count_);
  append_ring_records(slots_, o.slots_.data(), o.slots_.size(), o.head_, o.count_);
  count_ = o.count_;
  if (o.kept_stale_)
    list_kept();
  else
    kept_ = o.kept_;
}

EvidenceLedger::EvidenceLedger(const EvidenceLedger& o, std::size_t room)
    : retired_records_(o.retired_records_), retained_capacity_(o.retained_capacity_) {
  const std::size_t n = o.count_;
  std::uint64_t want = saturating_add(n, room);
  if (want > retained_capacity_) want = retained_capacity_;
  if (want <= kFirstSlots || want < n) want = n;
  slots_ = ring_of(static_cast<std::size_t>(want));
  append_ring_records(slots_, o.slots_.data(), o.slots_.size(), o.head_, n);
  slots_.resize(static_cast<std::size_t>(want));
  count_ = n;
  if (o.kept_stale_)
    list_kept();
  else
    kept_ = o.kept_;
}

// Built aside and swapped in: memory running out part-way leaves the list as it was (stale, if it
// was), never a short list taken as whole.
void EvidenceLedger::list_kept() {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < count_; ++i)
    if (slot(i).action != DecisionAction::allow) kept.push_back(i);
  kept_.swap(kept);
  kept_stale_ = false;
}

void EvidenceLedger::note_kept(std::size_t i) noexcept {
  if (kept_stale_) return;
  try {
    kept_.push_back(i);
  } catch (...) {
    kept_stale_ = true;
  }
}

// Drops the `allow` records of the older half: the records it keeps there (every `full_validate` or
// `fail_closed` one, found in the list aside) move up, in order, next to the newer half, and the
// ring starts at the first of them. The newer half stays where it is.
void EvidenceLedger::retain() {
  if (kept_stale_) list_kept();
  const std::size_t n = count_;
  const std::size_t half = n / 2;
  const std::size_t kept = static_cast<std::size_t>(std::lower_bound(kept_.begin(), kept_.end(), half) - kept_.begin());
  const std::size_t removed = half - kept;
  if (removed == 0) {
    retained_capacity_ = retained_capacity_ > kMax / 2 ? kMax : retained_capacity_ * 2;
    return;
  }
  // Logical positions [removed, half) take the kept records, the last one first (a kept record
  // only ever moves up, onto a dropped record or one already moved).
  for (std::size_t k = kept; k-- > 0;) {
    const std::size_t from = kept_[k], to = removed + k;
    if (from != to) slot(to) = std::move(slot(from));
  }
  head_ += removed;
  if (head_ >= slots_.size()) head_ -= slots_.size();
  count_ = n - removed;
  for (std::size_t k = 0; k < kept_.size(); ++k) kept_[k] = k < kept ? k : kept_[k] - removed;
  retired_records_ = saturating_add(retired_records_, removed);
  const std::uint64_t left = count_;
  retained_capacity_ = std::max<std::uint64_t>(kDefaultCapacity, left > kMax / 2 ? kMax : 2 * left);
}

// Moves the live records, in order, to the front of a ring twice as large (at most the capacity,
// which the record count never passes, and at least one slot more). A retention that keeps records
// raises the capacity only a few slots past the ring: growing to it exactly would copy the whole
// ring at every later retention, so such a growth takes an eighth of the ring at least.
void EvidenceLedger::grow() { grow_to(grown_size(slots_.size(), count_, retained_capacity_)); }

std::size_t EvidenceLedger::grown_size(std::size_t size, std::size_t count, std::uint64_t capacity) noexcept {
  std::size_t want = std::max(kFirstSlots, 2 * size);
  if (want > capacity) want = static_cast<std::size_t>(std::max<std::uint64_t>(capacity, size + size / 8));
  if (want <= count) want = count + 1;
  return want;
}

// Follows the records' pushes: each retention on the way as retain() would run it (the first one
// exactly, from the kept positions, which the new records sit past; any later one taken as dropping
// nothing, which can only ask for more room), each growth as grow() would size it.
void EvidenceLedger::reserve(std::size_t more) {
  if (kept_stale_) list_kept();
  // Doubling, as push_back would grow it: an exact reservation per batch would copy the list at
  // every batch once it is full.
  if (kept_.capacity() - kept_.size() < more) kept_.reserve(std::max(2 * kept_.capacity(), kept_.size() + more));
  std::size_t size = slots_.size(), c = count_;
  std::uint64_t cap = retained_capacity_;
  bool exact = true;
  for (std::size_t i = 0; i < more; ++i) {
    if (c >= cap) {
      const std::size_t half = c / 2;
      std::size_t removed = 0;
      if (exact && half <= count_)
        removed = half - static_cast<std::size_t>(std::lower_bound(kept_.begin(), kept_.end(), half) - kept_.begin());
      exact = false;
      if (removed == 0) {
        cap = cap > kMax / 2 ? kMax : cap * 2;
      } else {
        c -= removed;
        cap = std::max<std::uint64_t>(kDefaultCapacity, c > kMax / 2 ? kMax : 2 * std::uint64_t{c});
      }
    }
    if (c == size) size = grown_size(size, c, cap);
    ++c;
  }
  if (size > slots_.size()) grow_to(size);
}

// Follows emplace_allow_run place by place without writing: its first sizing, then each retention
// (the kept positions held as a compacted prefix, 0 ... a-1, and the list's entries from b on,
// shifted down by d: a retention keeps records of the older half only at the front) and growth.
// Every place from a on holds the record that was d places further on, so the current records
// below a + d that are `allow` are the ones dropped.
EvidenceLedger::AllowRunPlan EvidenceLedger::plan_allow_run(std::size_t n) const noexcept {
  std::size_t size = slots_.size(), c = count_, live = 0, pushed = 0;
  std::uint64_t cap = retained_capacity_;
  {
    std::uint64_t want = saturating_add(c, n);
    if (want > cap) want = cap;
    if (want > size && want > kFirstSlots) size = static_cast<std::size_t>(want);
  }
  std::size_t a = 0, b = 0, d = 0;
  while (pushed < n) {
    if (c >= cap) {
      const std::size_t half = c / 2;
      std::size_t below = half;
      if (half > a) {
        const auto from = kept_.begin() + static_cast<std::ptrdiff_t>(b);
        const std::size_t t = static_cast<std::size_t>(std::lower_bound(from, kept_.end(), half + d) - from);
        below = a + t;
        if (below < half) {
          const std::size_t removed = half - below, first = c - live;
          if (first < half) live -= half - first;
          a = below;
          b += t;
          d += removed;
          c -= removed;
          const std::uint64_t left = c;
          cap = std::max<std::uint64_t>(kDefaultCapacity, left > kMax / 2 ? kMax : 2 * left);
        }
      }
      if (below == half) cap = cap > kMax / 2 ? kMax : cap * 2;
    }
    if (c == size) size = grown_size(size, c, cap);
    ++c;
    ++live;
    ++pushed;
    std::size_t room = n - pushed;
    if (const std::uint64_t left = cap - c; left < room) room = static_cast<std::size_t>(left);
    if (const std::size_t free = size - c; free < room) room = free;
    c += room;
    live += room;
    pushed += room;
  }
  return AllowRunPlan{size, live, std::min(a + d, count_)};
}

std::size_t EvidenceLedger::reserve_allow_run(std::size_t n) {
  if (kept_stale_) list_kept();
  const AllowRunPlan plan = plan_allow_run(n);
  if (plan.size > slots_.size()) grow_to(plan.size);
  return plan.live;
}

EvidenceLedger EvidenceLedger::copy_before_allow_run(const EvidenceLedger& o, std::size_t run) {
  // A stale list would first have to be rebuilt from the records: a plain copy then.
  if (o.kept_stale_) return EvidenceLedger(o, run);
  const std::size_t dropped = o.plan_allow_run(run).dropped_below;
  if (dropped == 0) return EvidenceLedger(o, run);
  EvidenceLedger out;
  out.retired_records_ = o.retired_records_;
  out.retained_capacity_ = o.retained_capacity_;
  const std::size_t n = o.count_;
  // Sized as the copy with room sizes its ring.
  std::uint64_t want = saturating_add(n, run);
  if (want > out.retained_capacity_) want = out.retained_capacity_;
  if (want <= kFirstSlots || want < n) want = n;
  out.slots_ = ring_of(static_cast<std::size_t>(want));
  const LedgerRecords from = o.records();
  // The kept records below the mark stay (retention never drops them), the rest there go.
  std::size_t k = 0;
  for (std::size_t i = 0; i < dropped; ++i) {
    if (k < o.kept_.size() && o.kept_[k] == i) {
      out.slots_.push_back(from[i]);
      ++k;
    } else {
      out.slots_.emplace_back();
    }
  }
  out.slots_.insert(out.slots_.end(), from.begin() + static_cast<std::ptrdiff_t>(dropped), from.end());
  out.slots_.resize(static_cast<std::size_t>(want));
  out.count_ = n;
  out.kept_ = o.kept_;
  return out;
}

void EvidenceLedger::grow_to(std::size_t want) {
  std::vector<DecisionRecord> fresh = ring_of(want);
  for (std::size_t i = 0; i < count_; ++i) fresh.push_back(std::move(slot(i)));
  fresh.resize(want);
  slots_.swap(fresh);
  head_ = 0;
  park_ring(fresh);
}

// The ring reaches min(capacity, count + more) slots during such a run whatever its doubling does
// (retention only starts at the capacity), so sizing it once never makes it larger.
void EvidenceLedger::reserve_for_run(std::size_t more) noexcept {
  std::uint64_t want = saturating_add(count_, more);
  if (want > retained_capacity_) want = retained_capacity_;
  if (want <= slots_.size() || want <= kFirstSlots) return;
  try {
    grow_to(static_cast<std::size_t>(want));
  } catch (...) {
    // The records were not touched (moving them cannot throw); the run grows the ring as it goes.
  }
}

// Rotates the live records to the front of the ring in place (swaps, which cannot throw) and hands
// the ring over without its dead slots.
std::vector<DecisionRecord> EvidenceLedger::drain() noexcept {
  std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_), slots_.end());
  if (count_ < slots_.size()) slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(count_), slots_.end());
  std::vector<DecisionRecord> out;
  out.swap(slots_);
  head_ = 0;
  count_ = 0;
  kept_.clear();
  kept_stale_ = false;
  return out;
}

}  // namespace qvx::runtime
