/*
 * Replays on hashes alone how CPython lays out a set, so that slots and iteration order can be
 * predicted. One array maps a slot to a key id and another maps the id back, and both must change
 * together. Growth and cleanup rebuild the table by reinserting the live keys in slot order. A
 * removal leaves a dummy, which still counts as filled but not as used, and additions are refused
 * while one remains.
 */
#include "runtime/cpython_set_order.hpp"

#include "runtime/error.hpp"

namespace qvx::runtime {

namespace {

constexpr std::uint64_t kMinSize = 8;
constexpr std::uint64_t kLinearProbes = 9;
constexpr unsigned kPerturbShift = 5;

// The size the interpreter gives a table asked to hold `minused` keys.
std::uint64_t table_size_for(std::uint64_t minused) noexcept {
  // The result is a power of two strictly above minused, so 7 gives 8 but 8 gives 16; size - 1
  // then serves as a mask.
  std::uint64_t size = kMinSize;
  while (size <= minused) size <<= 1;
  return size;
}

// The resize request of a table that just passed three fifths full.
std::uint64_t growth_request(std::uint64_t used) noexcept { return used > 50000 ? used * 2 : used * 4; }

}  // namespace

std::uint64_t cpython_set_mask_after(std::uint64_t k) noexcept {
  std::uint64_t mask = kMinSize - 1;
  // From mask 7 the fifth key triggers growth (25 >= 21): it requests 20 and gets 32 slots, mask
  // 31.
  for (std::uint64_t i = 1; i <= k; ++i)
    if (i * 5 >= mask * 3) mask = table_size_for(growth_request(i)) - 1;
  return mask;
}

CpythonSetTable CpythonSetTable::from_dict(std::span<const std::uint64_t> hashes) {
  CpythonSetTable t;
  t.hashes_.assign(hashes.begin(), hashes.end());
  t.slots_.assign(hashes.size(), kNoSetSlot);
  const std::uint64_t count = hashes.size();
  // One resize up front for all of the dict's keys, as for any dict argument.
  t.reset_table(count * 5 >= t.mask_ * 3 ? count * 2 : 0);
  for (std::size_t id = 0; id < hashes.size(); ++id) {
    t.place(id);
    ++t.fill_;
    ++t.used_;
    // Unreachable for a table sized above twice its keys; kept so the model is the whole rule.
    if (t.fill_ * 5 >= t.mask_ * 3) t.rebuild(growth_request(t.used_));
  }
  return t;
}

void CpythonSetTable::clear() {
  hashes_.clear();
  slots_.clear();
  reset_table(0);
  fill_ = 0;
  used_ = 0;
}

std::size_t CpythonSetTable::add(std::uint64_t hash) {
  if (fill_ != used_) qvx::internal_failure("a set model with dummies takes no additions");
  const std::size_t id = hashes_.size();
  hashes_.push_back(hash);
  slots_.push_back(kNoSetSlot);
  place(id);
  ++fill_;
  ++used_;
  if (fill_ * 5 >= mask_ * 3) rebuild(growth_request(used_));
  return id;
}

void CpythonSetTable::rebuild(std::uint64_t minused) {
  // The order must be read before reset_table wipes the slots.
  const std::vector<std::size_t> order = iteration_order();
  reset_table(minused);
  fill_ = used_;
  for (std::size_t id : order) place(id);
}

void CpythonSetTable::reset_table(std::uint64_t minused) {
  const std::uint64_t size = table_size_for(minused);
  table_.assign(size, kEmpty);
  mask_ = size - 1;
}

std::size_t CpythonSetTable::free_slot_for(std::uint64_t hash) const noexcept {
  std::uint64_t perturb = hash;
  std::uint64_t i = hash & mask_;
  while (true) {
    // The linear run never wraps: with mask 31, i = 22 probes slots 22 to 31, but i = 23 probes
    // slot 23 alone.
    const std::uint64_t probes = i + kLinearProbes <= mask_ ? kLinearProbes : 0;
    for (std::uint64_t j = 0; j <= probes; ++j)
      if (table_[i + j] == kEmpty) return static_cast<std::size_t>(i + j);
    perturb >>= kPerturbShift;
    // Once perturb has shifted down to zero, this step cycles through every slot, so the search
    // ends as long as one is empty.
    i = (i * 5 + 1 + perturb) & mask_;
  }
}

void CpythonSetTable::place(std::size_t id) {
  const std::size_t slot = free_slot_for(hashes_[id]);
  table_[slot] = static_cast<std::int64_t>(id);
  slots_[id] = slot;
}

void CpythonSetTable::discard(std::size_t id) {
  if (id >= slots_.size() || slots_[id] == kNoSetSlot) qvx::internal_failure("a discarded set key is present");
  table_[slots_[id]] = kDummy;
  slots_[id] = kNoSetSlot;
  --used_;
}

void CpythonSetTable::settle_after_difference() {
  // With 32 slots the limit is 7: seven dummies stay, the eighth causes a rebuild.
  if (fill_ - used_ <= mask_ / 4) return;
  rebuild(growth_request(used_));
}

std::vector<std::size_t> CpythonSetTable::iteration_order() const {
  std::vector<std::size_t> out;
  out.reserve(static_cast<std::size_t>(used_));
  for (std::int64_t e : table_)
    if (e >= 0) out.push_back(static_cast<std::size_t>(e));
  return out;
}

std::vector<std::size_t> cpython_set_slots(std::span<const std::uint64_t> hashes) {
  return CpythonSetTable::from_dict(hashes).slots();
}

std::vector<std::size_t> cpython_set_slots_after_difference(std::span<const std::uint64_t> hashes,
                                                            std::span<const std::size_t> removed) {
  CpythonSetTable t = CpythonSetTable::from_dict(hashes);
  for (std::size_t id : removed) t.discard(id);
  // Settling waits for the last removal, since an earlier rebuild could lead to another layout.
  t.settle_after_difference();
  return t.slots();
}

}  // namespace qvx::runtime
