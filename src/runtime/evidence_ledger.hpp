#pragma once
// The bounded decision log of one graph, or of one reader or writer call. Records stay in the order
// they were made; growth is bounded by retiring old `allow` records from the older half.
//
// The records live in a ring of slots: retention drops the older half's `allow` records by moving the
// start of the ring past them (moving only the few records it keeps), so a record is written once
// when made instead of once more for every retention it survives. The positions of the records that
// are not `allow` are listed aside, so retention reads none of the records it drops. Slots past the
// live records hold dropped records until a new record takes them over.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/decision_record.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::runtime {

class EvidenceLedger;

// The live records of a ledger, oldest first: a read-only random-access range, valid while the
// ledger lives and is not changed.
class LedgerRecords {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = DecisionRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const DecisionRecord*;
    using reference = const DecisionRecord&;

    iterator() = default;
    reference operator*() const noexcept { return (*r_)[i_]; }
    pointer operator->() const noexcept { return &(*r_)[i_]; }
    reference operator[](difference_type k) const noexcept { return (*r_)[i_ + static_cast<std::size_t>(k)]; }
    iterator& operator++() noexcept { return ++i_, *this; }
    iterator operator++(int) noexcept { return iterator(r_, i_++); }
    iterator& operator--() noexcept { return --i_, *this; }
    iterator operator--(int) noexcept { return iterator(r_, i_--); }
    iterator& operator+=(difference_type k) noexcept { return i_ += static_cast<std::size_t>(k), *this; }
    iterator& operator-=(difference_type k) noexcept { return i_ -= static_cast<std::size_t>(k), *this; }
    friend iterator operator+(iterator a, difference_type k) noexcept { return a += k; }
    friend iterator operator+(difference_type k, iterator a) noexcept { return a += k; }
    friend iterator operator-(iterator a, difference_type k) noexcept { return a -= k; }
    friend difference_type operator-(const iterator& a, const iterator& b) noexcept {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.i_ == b.i_; }
    friend auto operator<=>(const iterator& a, const iterator& b) noexcept { return a.i_ <=> b.i_; }

   private:
    friend class LedgerRecords;
    iterator(const LedgerRecords* r, std::size_t i) noexcept : r_(r), i_(i) {}
    const LedgerRecords* r_ = nullptr;
    std::size_t i_ = 0;
  };
  using const_iterator = iterator;
  using value_type = DecisionRecord;
  using size_type = std::size_t;

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  const DecisionRecord& operator[](std::size_t i) const noexcept {
    const std::size_t at = head_ + i;
    return slots_[at < phys_ ? at : at - phys_];
  }
  const DecisionRecord& front() const noexcept { return (*this)[0]; }
  const DecisionRecord& back() const noexcept { return (*this)[count_ - 1]; }
  // The iterators refer to this range object: iterate a named range or a temporary of the loop.
  iterator begin() const noexcept { return iterator(this, 0); }
  iterator end() const noexcept { return iterator(this, count_); }
  std::vector<DecisionRecord> to_vector() const { return std::vector<DecisionRecord>(begin(), end()); }

  friend bool operator==(const LedgerRecords& a, const LedgerRecords& b) noexcept {
    if (a.count_ != b.count_) return false;
    for (std::size_t i = 0; i < a.count_; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  friend class EvidenceLedger;
  LedgerRecords(const DecisionRecord* slots, std::size_t phys, std::size_t head, std::size_t count) noexcept
      : slots_(slots), phys_(phys), head_(head), count_(count) {}
  const DecisionRecord* slots_;
  std::size_t phys_, head_, count_;
};

class EvidenceLedger {
 public:
  static constexpr std::uint64_t kDefaultCapacity = 8192;

  EvidenceLedger() = default;
  // A ledger restored as stored (no consistency check: the serialised form is trusted).
  EvidenceLedger(std::vector<DecisionRecord> records, std::uint64_t retired, std::uint64_t capacity)
      : slots_(std::move(records)), count_(slots_.size()), retired_records_(retired), retained_capacity_(capacity) {
    list_kept();
  }
  EvidenceLedger(const EvidenceLedger& o);
  // A copy whose ring already has the slots a run of `room` more records would grow it to (as
  // reserve_for_run sizes it): a copy about to take many records allocates its ring once.
  EvidenceLedger(const EvidenceLedger& o, std::size_t room);
  // As the copy with room `run`, for a new ledger that takes a run of `run` `allow` records next (in
  // one call or several): the records of `o` that the run's retention drops are not copied, their
  // slots hold empty `allow` records instead (the run drops those in their turn), so the ledger
  // equals a plain copy with the run appended once the run is in. Until then its records differ:
  // only for a ledger whose owner is thrown away when the run does not follow.
  static EvidenceLedger copy_before_allow_run(const EvidenceLedger& o, std::size_t run);
  EvidenceLedger(EvidenceLedger&& o) noexcept { swap(o); }
  // A ring of kDefaultCapacity slots goes, its records ended, to the one spare ring the process
  // keeps (when none is kept), which the next ledger needing a ring of that size takes instead of
  // fresh pages; any other ring is freed.
  ~EvidenceLedger();
  EvidenceLedger& operator=(const EvidenceLedger& o) {
    if (this != &o) {
      EvidenceLedger copy(o);
      swap(copy);
    }
    return *this;
  }
  EvidenceLedger& operator=(EvidenceLedger&& o) noexcept {
    if (this != &o) {
      EvidenceLedger taken(std::move(o));
      swap(taken);
    }
    return *this;
  }

  // Runs retention when the record count has reached the capacity, then appends.
  // Complexity: amortised O(1); a retention pass is O(n) reads of the older half's actions.
  void push(DecisionRecord record) { emplace(std::move(record)); }
  // As push, with the record made from the fields of DecisionRecord, in their order.
  template <class... Fields>
  void emplace(Fields&&... fields) {
    DecisionRecord& slot = next_slot();
    if constexpr (std::is_nothrow_constructible_v<DecisionRecord, Fields&&...>) {
      // The slot's old record (a dropped one, or an empty one) ends and the new one is made in its
      // place; nothing can throw between the two.
      std::destroy_at(&slot);
      std::construct_at(&slot, std::forward<Fields>(fields)...);
    } else {
      slot = DecisionRecord(std::forward<Fields>(fields)...);
    }
    if (slot.action != DecisionAction::allow) note_kept(count_);
    ++count_;
    prefetch_next_slot();
  }

  // As emplace, with the record's evidence written in its slot by `fill(EvidenceTerms&)` (handed an
  // empty list) instead of built aside and moved in. A fill that throws leaves no record.
  template <class Fill>
  void emplace_filled(unsigned __int128 ts_unix_ms, RecordText operation, CompatibilityMode mode, DecisionAction action,
                      double incompatibility_probability, RecordText rationale, Fill&& fill) {
    // The slot holds a dropped record, or an empty one: it is no live record until count_ moves.
    fill_slot(next_slot(), ts_unix_ms, std::move(operation), mode, action, incompatibility_probability,
              std::move(rationale), fill);
    if (action != DecisionAction::allow) note_kept(count_);
    ++count_;
    prefetch_next_slot();
  }

  // Appends `n` records of one operation, mode and observation `p`, all `allow`, the i-th with the
  // evidence fill(i, terms) (handed an empty list; it must not throw): the same live records,
  // retired count and capacity as n emplace_filled calls in a row. A record of the run that the
  // run's own retention drops is never written: its place is taken and dropped as retention would
  // drop it, and the run's records still live at its end (or when a growth of the ring fails: the
  // error then propagates) are written last, in order, the clock read once for each block of them
  // (before the block: no stamp runs ahead of its record's writing, none falls behind an earlier
  // one). `pushed` counts the run's records made. `operation` and `rationale` are fixed texts of
  // the program.
  template <class Fill>
  void emplace_allow_run(std::size_t n, std::string_view operation, CompatibilityMode mode, double p,
                         std::string_view rationale, Fill&& fill, std::size_t& pushed) {
    emplace_allow_run_of(n, operation, mode, [p](std::size_t) noexcept { return p; }, rationale, fill, pushed);
  }
  // As emplace_allow_run, the i-th record with the observation p_at(i) (it must not throw).
  template <class PAt, class Fill>
  void emplace_allow_run_of(std::size_t n, std::string_view operation, CompatibilityMode mode, PAt&& p_at,
                            std::string_view rationale, Fill&& fill, std::size_t& pushed) {
    emplace_allow_run_ops(n, [operation](std::size_t) noexcept { return operation; }, mode, p_at, rationale, fill,
                          pushed);
  }
  // As emplace_allow_run_of, the i-th record of the operation op_at(i) (a fixed text of the program;
  // it must not throw): runs of different operations in a row as one run, so that the records of
  // the earlier ones the later ones' retention drops are never written either.
  template <class OpAt, class PAt, class Fill>
  void emplace_allow_run_ops(std::size_t n, OpAt&& op_at, CompatibilityMode mode, PAt&& p_at,
                             std::string_view rationale, Fill&& fill, std::size_t& pushed) {
    // Retention would otherwise read the actions of the places not written yet.
    if (kept_stale_) list_kept();
    reserve_for_run(n - pushed);
    std::size_t live = 0;  // the run's records still live: the newest `live` places, not written yet
    auto write_live = [&]() noexcept {
      unsigned __int128 ts = 0;
      for (std::size_t j = 0; j < live; ++j) {
        // The old contents of each slot are read (its terms end): load them well ahead.
        if (j + kWriteAhead < live) prefetch_record(&slot(count_ - live + j + kWriteAhead));
        if (j % kClockBlock == 0) ts = wall_clock_unix_ms();
        const std::size_t i = pushed - live + j;
        fill_slot(slot(count_ - live + j), ts, RecordText::fixed(op_at(i)), mode, DecisionAction::allow, p_at(i),
                  RecordText::fixed(rationale), [&](EvidenceTerms& ev) noexcept { fill(i, ev); });
      }
    };
    try {
      while (pushed < n) {
        if (count_ >= retained_capacity_) {
          // Retention drops every `allow` record of the older half: the run's records there too.
          const std::size_t half = count_ / 2, first = count_ - live;
          if (first < half) live -= half - first;
        }
        next_slot();
        ++count_;
        ++live;
        ++pushed;
        // The places up to the next retention or growth need neither: taken at once.
        std::size_t room = n - pushed;
        if (const std::uint64_t left = retained_capacity_ - count_; left < room) room = static_cast<std::size_t>(left);
        if (const std::size_t free = slots_.size() - count_; free < room) room = free;
        count_ += room;
        live += room;
        pushed += room;
      }
    } catch (...) {
      write_live();
      throw;
    }
    write_live();
    prefetch_next_slot();
  }

  // Makes the next `more` records (a batch's few summary records) need no allocation, so a batch
  // that has changed its graph cannot then run out of memory writing them: the ring grows now to the
  // size their own pushes would grow it to (retention still runs at the capacity, when a record
  // reaches it, not ahead), and the list of kept positions gets its room. Throws before any change.
  void reserve(std::size_t more);

  // As reserve(1), at the cost of two comparisons when the next record needs neither retention nor
  // growth: a single change makes its record's room before it changes anything.
  void reserve_next() {
    if (count_ < retained_capacity_ && count_ < slots_.size()) return;
    reserve(1);
  }

  // Makes a run of `n` records appended by one emplace_allow_run call next need no allocation: the
  // ring grows now to the largest size the run would grow it to (followed retention by retention,
  // from the kept positions, so never larger). Returns the number of the run's records still live
  // at its end, the ones the run writes. Throws before any change.
  std::size_t reserve_allow_run(std::size_t n);

  // Frees the spare ring the process keeps, if any; whether one was kept.
  static bool release_spare_ring() noexcept;

  // Takes every record out, oldest first; the retired count and the capacity stay.
  std::vector<DecisionRecord> drain() noexcept;

  LedgerRecords records() const noexcept { return LedgerRecords(slots_.data(), slots_.size(), head_, count_); }
  std::uint64_t retired_records() const noexcept { return retired_records_; }
  std::uint64_t retained_capacity() const noexcept { return retained_capacity_; }

  friend bool operator==(const EvidenceLedger& a, const EvidenceLedger& b) noexcept {
    return a.retired_records_ == b.retired_records_ && a.retained_capacity_ == b.retained_capacity_ &&
           a.records() == b.records();
  }

 private:
  // The slot the next record goes to, after retention and growth as needed.
  DecisionRecord& next_slot() {
    if (count_ >= retained_capacity_) retain();
    if (count_ == slots_.size()) grow();
    const std::size_t at = head_ + count_;
    return slots_[at < slots_.size() ? at : at - slots_.size()];
  }
  // Writes a record over the one a slot holds (a dropped one, or an empty one); a fill that throws
  // leaves the slot's evidence empty.
  template <class Fill>
  static void fill_slot(DecisionRecord& slot, unsigned __int128 ts_unix_ms, RecordText&& operation,
                        CompatibilityMode mode, DecisionAction action, double incompatibility_probability,
                        RecordText&& rationale, Fill&& fill) {
    slot.evidence.clear();
    fill(slot.evidence);
    slot.ts_unix_ms = ts_unix_ms;
    slot.operation = std::move(operation);
    slot.mode = mode;
    slot.action = action;
    slot.incompatibility_probability = incompatibility_probability;
    slot.rationale = std::move(rationale);
  }
  // A hint: loads the slot the next record will take (when it needs no retention or growth first),
  // whose old contents the next write reads. Records are made one per call, long after the last
  // write to that slot: without it every record would wait for its slot to come from memory.
  void prefetch_next_slot() const noexcept {
    if (count_ >= retained_capacity_ || count_ >= slots_.size()) return;
    const std::size_t at = head_ + count_;
    prefetch_record(&slots_[at < slots_.size() ? at : at - slots_.size()]);
  }
  static void prefetch_record(const DecisionRecord* r) noexcept {
    const char* p = reinterpret_cast<const char*>(r);
    for (std::size_t off = 0; off < sizeof(DecisionRecord); off += 64) detail::prefetch_line(p + off);
    detail::prefetch_line(p + sizeof(DecisionRecord) - 1);
  }
  static constexpr std::size_t kWriteAhead = 8;  // records a run's writing loads ahead
  DecisionRecord& slot(std::size_t i) noexcept {
    const std::size_t at = head_ + i;
    return slots_[at < slots_.size() ? at : at - slots_.size()];
  }
  void retain();
  void grow();
  // What a run of `n` allow records appended now does to the ring, followed without writing: the
  // ring size it grows to, the number of its records live at its end, and the number of places
  // from the front of the current records below which retention drops every `allow` record.
  struct AllowRunPlan {
    std::size_t size, live, dropped_below;
  };
  // The kept positions must be listed (not stale).
  AllowRunPlan plan_allow_run(std::size_t n) const noexcept;
  // The ring size grow() takes a ring of `size` slots holding `count` records to, under `capacity`.
  static std::size_t grown_size(std::size_t size, std::size_t count, std::uint64_t capacity) noexcept;
  // Moves the live records, in order, to the front of a ring of `want` (> count_) slots.
  void grow_to(std::size_t want);
  // Grows the ring at once to the size a run of `more` records would bring it to by doubling (at
  // most the capacity); a failed allocation leaves the doubling to the run.
  void reserve_for_run(std::size_t more) noexcept;
  // Records a run writes under one clock read: a block takes microseconds, far less than a tick.
  static constexpr std::size_t kClockBlock = 1024;
  // Lists the positions of the records that are not `allow`, from the records.
  void list_kept();
  // Lists position `i` (past every one listed) as holding a record that is not `allow`; a failed
  // allocation makes the list stale, which retention then rebuilds by reading the records.
  void note_kept(std::size_t i) noexcept;
  void swap(EvidenceLedger& o) noexcept {
    slots_.swap(o.slots_);
    std::swap(head_, o.head_);
    std::swap(count_, o.count_);
    std::swap(retired_records_, o.retired_records_);
    std::swap(retained_capacity_, o.retained_capacity_);
    kept_.swap(o.kept_);
    std::swap(kept_stale_, o.kept_stale_);
  }

  std::vector<DecisionRecord> slots_;  // the ring: live records from head_, count_ of them
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t retired_records_ = 0;
  std::uint64_t retained_capacity_ = kDefaultCapacity;
  std::vector<std::size_t> kept_;  // ascending positions of the live records that are not `allow`
  bool kept_stale_ = false;
};

}  // namespace qvx::runtime
