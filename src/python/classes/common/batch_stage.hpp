#pragma once
// Staging shared by the edge and node batches of every graph class: a snapshot of the list (user
// code run while reading cannot shrink what is read), endpoint keys, display checks and the
// new-node bookkeeping. What differs by class (row display overrides, cached rows, how a pair of
// endpoints names one edge) comes from the class's BatchRules.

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

#include "classes/node_table.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// An error outcome is thrown (ErrorAlreadySet or qvx::Error) and leaves the graph untouched unless
// it came from inside the commit.
enum class BatchOutcome { Handled, Declined };

// What a graph class's batches do apart, specialised next to the class's state:
//   kLazyIntNodes      nodes 0 ... n-1 may be stored without display objects (and the store can
//                      tell whether its names are exactly "0" ... "n-1")
//   kCommonAttrBatch   add_edges_from with keyword attributes still tries the attributed batch
//   kPlainTakesEmptyDicts  the plain batch reads (u, v, {}) as (u, v)
//   overrides_empty(s) no row cell shows an object other than its node's display object
//   row_mirrors(s)     the slot mirrors of the cached row dicts (live and key dicts), as an array
//   touched_pair(ku, kv), pair_id(a, b)     the identity of the edge between two endpoints
//   extend_rows(s, ku, kv)  enters a new edge into the live row dicts
template <class S>
struct BatchRules;

inline constexpr Py_ssize_t kMinBatchItems = 8;
// The staging tables of a batch are sized for the whole list only once this many items were
// accepted: a list that is declined at its first items (the plain batch given attributed items, a
// layout given the wrong endpoints) then costs no allocation proportional to its length.
inline constexpr Py_ssize_t kReserveAfter = 16;

// A tuple holding the items of a list or tuple ebunch of at least kMinBatchItems items; empty
// otherwise. Every item is held for the whole batch.
py::Ref batch_snapshot(PyObject* ebunch);
// Whether `ebunch` is a list batch_snapshot would copy, for a reader that runs no Python code and
// so may read its items where they are.
bool batch_list_in_place(PyObject* ebunch);

// The items of an iterator (an object with `__next__`) as a list, consumed; an empty Ref for any
// other object. The constructors read an iterator once, whole, before any batch looks at it.
py::Ref drained_iterator(PyObject* data);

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

// The converted map of d, or false when it cannot go in through a batch (the per-item path then
// owns the error or the store's refusal).
bool batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out);

// What `is_plain_scalar_attr_dict(d) && batch_attr_map(d, out)` gives, `out` set alike, with an
// exact dict of plain scalars read and converted in one walk of it (the batches read millions).
// With an arena, the map's body is carved from it.
bool plain_batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out, qvx::runtime::AttrBodyArena* arena = nullptr);

// The data dicts of one batch read as plain_batch_attr_map reads them (same maps, same answers),
// each map's entries written straight into a body carved from one arena. The key text at each dict
// position is kept with its key object: a batch's dicts mostly share their key objects, whose
// texts are then encoded and checked once. For one batch that runs no Python code while it reads
// (so no key object it remembers can go and another take its address).
class PlainDictReader {
 public:
  PlainDictReader() = default;
  PlainDictReader(const PlainDictReader&) = delete;
  PlainDictReader& operator=(const PlainDictReader&) = delete;
  bool read(PyObject* d, qvx::runtime::AttrMap& out);

 private:
  static constexpr std::size_t kSlots = qvx::runtime::AttrMap::kIndexThreshold - 1;
  qvx::runtime::AttrBodyArena arena_;
  std::array<PyObject*, kSlots> key_objects_{};
  std::array<qvx::runtime::detail::CompactText, kSlots> key_texts_;
};

// An exact bool, float, str or 64-bit int converted as the general walk converts it (no Python code
// runs); false, with `out` untouched, for any other value.
bool scalar_attr_value(PyObject* v, qvx::runtime::CgseValue& out);

// The most common attribute dict, {"weight": float} (exact str key, exact float value), converted
// without the general walk into what that walk would give; false for any other dict.
bool weight_only_attr_map(PyObject* d, qvx::runtime::AttrMap& out);

// Whether an attribute name is one the store refuses (the per-item path raises its refusal).
bool attr_key_incompatible(std::string_view name);

using IndexEdge = std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>;

// One node of a checked node batch: its key, its display object (borrowed; the caller keeps it
// alive) and its attributes.
struct NodeBatchItem {
  std::string key;
  PyObject* shown = nullptr;
  qvx::runtime::AttrMap attrs;
};

template <class S>
struct NodeStaging {
  explicit NodeStaging(S& g) : s(g), base(g.inner.node_count()) {}
  S& s;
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
  static bool shown_ok(PyObject* shown, PyObject* x);
  // Room for the new nodes of `items` items, each with up to two new endpoints.
  void reserve(std::size_t items) {
    new_index.reserve(2 * items);
    new_nodes.reserve(items);
    new_hashes.reserve(items);
  }
  // Writes the display entries and the node-key mirror of the new and newly displayed nodes.
  void commit_displays() {
    commit_display_entries();
    mirror_new_nodes();
  }
  // The two halves of commit_displays, for a caller that puts the nodes into the store between
  // them (the node-key mirror then never names a node the store lacks).
  void commit_display_entries();
  void mirror_new_nodes();
};

// An exact text endpoint by identity, the key of a batch's text cache. Every object a batch reads
// is held by its snapshot while the batch runs, so no address stands for two texts meanwhile; an
// exact text's key depends on its characters alone, so each object names one node throughout.
inline std::int64_t text_identity(PyObject* x) noexcept {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(x));
}

// Whether a batch may meet the text again: an object only its item holds is met once, and is not
// kept in the cache (a list of texts made one per item would fill it for nothing).
inline bool text_met_again(PyObject* x) noexcept { return Py_REFCNT(x) > 1; }

// The keys of exact int and str endpoints of the items of a batch snapshot, formed a few items
// ahead of the staging loop so that the probes of the staging tables can be prefetched. These
// conversions run no user code; one that fails leaves its slot empty, and the loop converts again
// at its turn, failing then. Endpoints found in `known_ints` (the plain batch's integer cache) or,
// for exact texts, in `known_texts` (a batch's cache of text objects by identity) are left to them.
template <class S>
class KeyLookahead {
 public:
  static constexpr Py_ssize_t kNear = 8;

  KeyLookahead(PyObject* items, NodeStaging<S>& st, const qvx::runtime::detail::IntIndexMap* known_ints,
               const qvx::runtime::detail::IntIndexMap* known_texts = nullptr)
      : items_(items), m_(PyTuple_GET_SIZE(items)), st_(st), known_ints_(known_ints), known_texts_(known_texts) {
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
  NodeStaging<S>& st_;
  const qvx::runtime::detail::IntIndexMap* known_ints_;
  const qvx::runtime::detail::IntIndexMap* known_texts_;
  NodeKeyBuffer buf_;
  std::array<Slot, 2 * kNear> slots_;
};

}  // namespace qvx::python
