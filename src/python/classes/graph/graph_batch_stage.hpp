#pragma once
// Staging shared by the edge batches: a snapshot of the ebunch (user code run while reading cannot
// shrink what is read), endpoint keys, display checks and the new-node bookkeeping.

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/graph/py_graph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

inline constexpr Py_ssize_t kMinBatchItems = 8;
// The staging tables of a batch are sized for the whole list only once this many items were
// accepted: a list that is declined at its first items (the plain batch given attributed items, a
// layout given the wrong endpoints) then costs no allocation proportional to its length.
inline constexpr Py_ssize_t kReserveAfter = 16;

// A tuple holding the items of a list or tuple ebunch of at least kMinBatchItems items; empty
// otherwise.
py::Ref batch_snapshot(PyObject* ebunch);

// Endpoint of a batch item: a plain node value whose hash is defined, the same test the per-item
// path applies (subclasses may remove hashing).
bool batch_endpoint_ok(PyObject* x);

// Runs `form` (forming node keys, converting attributes); false when it raised, the error dropped:
// the batch then declines, and the per-item path raises it at its turn, after the items before it.
template <class F>
bool batch_try(F&& form) {
  try {
    form();
    return true;
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
    return false;
  } catch (const qvx::Error&) {
    return false;
  }
}

// Whether the per-item path would refuse an edge without attributes on this graph: an edge between
// two nodes, or a self-loop too when the batch holds one.
bool store_would_refuse_plain(PyGraph& s, bool self_loops);

// Counter steps of a committed batch: the per-item path's totals, with the cache resets done once.
void advance_counters(PyGraph& s, std::uint64_t node_steps, std::uint64_t edge_steps);

// For a graph whose live names are "0" ... "n-1" in order: whether every display entry is the exact
// int of its key, no row cell overrides a display, and every node shows as its int already (an
// entry or a lazy int), so that the per-item path would record nothing for an exact-int endpoint.
// One pass over the display map instead of a lookup per endpoint. Complexity: O(entries).
bool index_named_displays_settled(const PyGraph& s, std::uint64_t n);

// The converted map of d, or false when it cannot go in through a batch (the per-item path then
// owns the error or the store's refusal).
bool batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out);

// No node, edge, display entry, row cell or live dict: a layout may build the graph from nothing
// (a lazy integer range left by removed nodes is the caller's to judge).
bool graph_is_fresh(const PyGraph& s);

// Commits a fresh graph's nodes and edges staged by index: `objects` are the first int objects of
// the nodes (in first-appearance order), which become their display entries. `items` is the number
// of edge items read, `new_items` those that created a node. False, with nothing changed, when the
// graph is not fresh or the store would refuse such edges.
bool fresh_int_stage_fits(PyGraph& s, bool self_loops);
bool commit_fresh_int_stage(PyGraph& s, const std::vector<PyObject*>& objects,
                            std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>&& edges,
                            std::uint64_t new_items, std::uint64_t items, bool self_loops);

struct NodeStaging {
  explicit NodeStaging(PyGraph& g) : s(g), base(g.inner.node_count()) {}
  PyGraph& s;
  std::uint64_t base;
  qvx::runtime::detail::HashedSlots new_index;                // key -> index, new to the store
  std::vector<std::pair<std::string, PyObject*>> new_nodes;   // borrowed from the snapshot
  std::vector<std::uint64_t> new_hashes;                      // key_hash of each new node's key
  std::unordered_map<std::string, PyObject*> staged_display;  // existing keys without an entry
  std::uint64_t new_item_count = 0;

  // Stages one endpoint: its dense index (a new one for a key new to the store, `created` set).
  // False when x would display differently from the object already chosen for its key: the
  // per-item path would record a row-cell override, which the batch does not replicate.
  bool stage(std::string&& key, PyObject* x, std::uint64_t& index, bool& created) {
    const std::uint64_t h = key_hash(key);
    return stage_hashed(std::move(key), h, x, index, created);
  }
  // As stage, with h = key_hash(key): one hash serves the store's name index, the new-key index
  // and the node display map.
  bool stage_hashed(std::string&& key, std::uint64_t h, PyObject* x, std::uint64_t& index, bool& created);
  // Loads the lines a later stage_hashed of this hash probes first.
  void prefetch(std::uint64_t h) const noexcept;
  static std::uint64_t key_hash(std::string_view key) noexcept { return qvx_classes::NodeTable::name_hash(key); }
  bool shown_ok(PyObject* shown, PyObject* x) const;
  // Room for the new nodes of `items` items, each with up to two new endpoints.
  void reserve(std::size_t items) {
    new_index.reserve(2 * items);
    new_nodes.reserve(items);
    new_hashes.reserve(items);
  }
  // Writes the display entries and the node-key mirror of the new and newly displayed nodes.
  void commit_displays();
};

// The keys of exact int and str endpoints of the items of a batch snapshot, formed a few items
// ahead of the staging loop so that the probes of the staging tables can be prefetched. These
// conversions run no user code; one that fails leaves its slot empty, and the loop converts again
// at its turn, failing then. Endpoints found in `known_ints` (the plain batch's integer cache) are
// left to it.
class KeyLookahead {
 public:
  static constexpr Py_ssize_t kNear = 8;

  KeyLookahead(PyObject* items, NodeStaging& st, const qvx::runtime::detail::IntIndexMap* known_ints)
      : items_(items), m_(PyTuple_GET_SIZE(items)), st_(st), known_ints_(known_ints) {
    for (Py_ssize_t j = 0; j < std::min(m_, kNear); ++j) look_ahead(j);
  }
  // Endpoint k of item i, when its key was formed ahead: the key (moved out) and its hash.
  bool take(Py_ssize_t i, int k, std::string& key, std::uint64_t& hash) {
    Slot& a = slots_[static_cast<std::size_t>((i % kNear) * 2 + k)];
    if (!a.ready) return false;
    a.ready = false;
    key = std::move(a.key);
    hash = a.hash;
    return true;
  }
  // Called once item i is done: its slots go to item i + kNear.
  void advance(Py_ssize_t i) {
    if (i + kNear < m_) look_ahead(i + kNear);
  }

 private:
  struct Slot {
    std::string key;
    std::uint64_t hash = 0;
    bool ready = false;
  };
  void look_ahead(Py_ssize_t j);

  PyObject* items_;
  Py_ssize_t m_;
  NodeStaging& st_;
  const qvx::runtime::detail::IntIndexMap* known_ints_;
  NodeKeyBuffer buf_;
  std::array<Slot, 2 * kNear> slots_;
};

}  // namespace qvx::python
