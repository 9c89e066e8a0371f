/*
 * Turns rows kept by node slot into offset and target arrays over the live nodes alone. The
 * builder numbers those nodes once, in slot order, and fills both directions through that one map,
 * so a dense index names the same node on either side. Readers then slice a node's targets by its
 * dense index.
 */
#include "classes/digraph_store_csr.hpp"

#include "runtime/error.hpp"

namespace qvx_classes {

std::span<const std::uint32_t> csr_row(const std::vector<std::uint64_t>& offsets,
                                       const std::vector<std::uint32_t>& targets, std::uint64_t i) {
  // The first test matters at the largest i, where i + 1 wraps to 0 and would pass the second.
  if (i >= offsets.size() || i + 1 >= offsets.size()) qvx::internal_failure("index out of bounds");
  const std::uint64_t lo = offsets[i], hi = offsets[i + 1];
  if (lo > hi || hi > targets.size()) qvx::internal_failure("index out of bounds");
  return {targets.data() + lo, targets.data() + hi};
}

std::uint32_t csr_target_index(std::uint64_t dense) {
  if (dense >= 0xFFFFFFFFull) qvx::internal_failure("snapshot dense indices fit in 32 bits");
  return static_cast<std::uint32_t>(dense);
}

namespace {

void fill_side(const NodeTable& nodes, const std::vector<std::uint64_t>& to_dense, const RowTable& rows,
               std::vector<std::uint64_t>& offsets, std::vector<std::uint32_t>& targets) {
  const std::uint64_t slots = nodes.slot_count();
  if (rows.size() < slots) qvx::internal_failure("index out of bounds");
  // Live rows of sizes 2, 0 and 3 give offsets 0, 2, 2, 5.
  offsets.assign(1, 0);
  offsets.reserve(nodes.live_count() + 1);
  std::uint64_t total = 0;
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes.is_live(s)) continue;
    total += rows.row(s).size();
    offsets.push_back(total);
  }
  targets.resize(total);
  std::uint64_t k = 0;
  // Must visit the same slots in the same order as the sizing pass, or k drifts from the offsets.
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes.is_live(s)) continue;
    for (std::uint64_t t : rows.row(s)) {
      if (t >= to_dense.size()) qvx::internal_failure("index out of bounds");
      if (to_dense[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
      targets[k++] = csr_target_index(to_dense[t]);
    }
  }
}

}  // namespace

CsrSnapshot build_csr_snapshot(const NodeTable& nodes, const RowTable& succ, const RowTable& pred) {
  std::vector<std::uint64_t> to_dense(nodes.slot_count());
  std::uint64_t next = 0;
  // Slots live, dead, live map to 0, kNoSlot, 1.
  for (std::uint64_t s = 0; s < to_dense.size(); ++s) to_dense[s] = nodes.is_live(s) ? next++ : kNoSlot;
  CsrSnapshot snap;
  fill_side(nodes, to_dense, succ, snap.succ_offsets, snap.succ_targets);
  fill_side(nodes, to_dense, pred, snap.pred_offsets, snap.pred_targets);
  return snap;
}

}  // namespace qvx_classes
