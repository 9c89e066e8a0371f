// Shared staging of the edge batches.

#include "python/classes/graph/graph_batch_stage.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Turns a list or tuple of edges into a bulk insertion. Items are read from a fixed tuple,
// NodeStaging gives their endpoints dense node indices, and KeyLookahead forms keys and hashes a
// few items ahead so that the table probes can be prefetched. Staging leaves the graph untouched,
// so a batch that meets an unsuitable item can still decline; displays, mirrors and counters
// change at commit. New indices continue from the store's node count, which must not change
// between staging and commit.
py::Ref batch_snapshot(PyObject* ebunch) {
  // A subclass that redefines iteration hands the per-item path other items than its storage holds.
  if (PyTuple_Check(ebunch)) {
    if (PyTuple_GET_SIZE(ebunch) < kMinBatchItems || Py_TYPE(ebunch)->tp_iter != PyTuple_Type.tp_iter) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!PyList_Check(ebunch) || PyList_GET_SIZE(ebunch) < kMinBatchItems ||
      Py_TYPE(ebunch)->tp_iter != PyList_Type.tp_iter)
    return {};
  return py::checked(PyList_AsTuple(ebunch));
}

bool batch_endpoint_ok(PyObject* x) {
  if (PyLong_CheckExact(x) || PyUnicode_CheckExact(x) || PyFloat_CheckExact(x)) return true;
  if (!is_plain_node_key(x)) return false;
  // The error is cleared because false only means "decline"; a pending exception would surface in
  // a later, unrelated call.
  if (PyObject_Hash(x) == -1) {
    PyErr_Clear();
    return false;
  }
  return true;
}

bool store_would_refuse_plain(PyGraph& s, bool self_loops) {
  static const qvx::runtime::AttrMap empty;
  return s.inner.would_refuse_edge("a", "b", empty) || (self_loops && s.inner.would_refuse_edge("a", "a", empty));
}

void advance_counters(PyGraph& s, std::uint64_t node_steps, std::uint64_t edge_steps) {
  // The final step is left to note_node_mutation: for 5 steps, 4 are added here. Zero steps must
  // skip this, or the unsigned subtraction wraps.
  if (node_steps > 0) {
    s.nodes_seq += node_steps - 1;
    s.note_node_mutation();
  }
  s.edges_seq += edge_steps - 1;
  s.note_edge_mutation();
}

bool index_named_displays_settled(const PyGraph& s, std::uint64_t n) {
  if (!s.adj_py_keys.empty()) return false;
  // Clamped to [0, n]: with n = 10 and a stop of 4, nodes 4 to 9 need an entry; a negative stop
  // makes all ten need one.
  const std::uint64_t lazy =
      std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.lazy_int_node_stop)));
  std::uint64_t shown = 0;  // entries of nodes in [lazy, n)
  InlineNodeKey buf;
  for (const auto& [key, obj] : s.node_key_map) {
    std::int64_t v = 0;
    if (!exact_int64(obj.get(), v) || int_node_key_inline(v, buf) != key) return false;
    if (v >= 0 && static_cast<std::uint64_t>(v) >= lazy && static_cast<std::uint64_t>(v) < n) ++shown;
  }
  // Each counted key is the decimal text of its value, so no value counts twice and equal totals
  // mean no node lacks an entry.
  return shown == n - lazy;
}

bool batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  return batch_try([&] { out = py_dict_to_attr_map(d); }) && !has_incompatible_attr_key(out);
}

bool graph_is_fresh(const PyGraph& s) {
  return s.inner.node_count() == 0 && s.inner.edge_count() == 0 && s.node_key_map.empty() && s.adj_py_keys.empty() &&
         s.node_dicts.empty() && s.edge_dicts.empty();
}

bool fresh_int_stage_fits(PyGraph& s, bool self_loops) {
  return graph_is_fresh(s) && !store_would_refuse_plain(s, self_loops);
}

bool commit_fresh_int_stage(PyGraph& s, const std::vector<PyObject*>& objects,
                            std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>&& edges,
                            std::uint64_t new_items, std::uint64_t items, bool self_loops) {
  // Checked before the first write, so a refusal leaves the graph as it was.
  if (!fresh_int_stage_fits(s, self_loops)) return false;
  std::vector<std::string> names;
  std::vector<std::uint64_t> hashes;
  names.reserve(objects.size());
  hashes.reserve(objects.size());
  InlineNodeKey buf;
  for (PyObject* x : objects) {
    // Relies on the objects being ints within 64 bits, as no conversion error is checked. The text
    // is copied because buf is reused.
    names.emplace_back(int_node_key_inline(PyLong_AsLongLong(x), buf));
    hashes.push_back(NodeDisplayMap::hash_of(names.back()));
  }
  s.node_key_map.reserve(objects.size());
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + kAhead < names.size()) s.node_key_map.prefetch(hashes[i + kAhead]);
    s.node_key_map.try_emplace_hashed(names[i], hashes[i], py::Ref::borrow(objects[i]));
  }
  const bool mirrored = s.has_node_key_mirror();
  // Must precede the store call below, which moves the names away.
  for (std::size_t i = 0; mirrored && i < names.size(); ++i) s.mirror_node_key(names[i]);
  s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(edges));
  advance_counters(s, new_items, items + 1);
  return true;
}

bool NodeStaging::shown_ok(PyObject* shown, PyObject* x) const {
  return PyUnicode_CheckExact(x) || !py_values_differ(shown, x);
}

// Looks for the key in the store, then among the new nodes, and only then adds it. `created` is
// set but never cleared, so the caller initialises it. After false the staging must be discarded:
// new_index may already hold an index that has no new_nodes entry.
bool NodeStaging::stage_hashed(std::string&& key, std::uint64_t h, PyObject* x, std::uint64_t& index, bool& created) {
  const bool exact_str = PyUnicode_CheckExact(x);
  if (auto dense = s.inner.node_table().index_of_hashed(key, h)) {
    index = *dense;
    if (auto it = s.node_key_map.find_hashed(key, h); it != s.node_key_map.end())
      return exact_str || shown_ok(it->second.get(), x);
    // A lazy integer node has no display entry, so only an exact int or str is accepted for it.
    if (s.is_lazy_int_key(key)) return exact_str || PyLong_CheckExact(x);
    // The first object seen for an existing node without an entry becomes its display; later ones
    // are compared with it.
    auto [st, first] = staged_display.try_emplace(std::move(key), x);
    return first || shown_ok(st->second, x);
  }
  // With base 10 and two nodes staged, an unseen key gets index 12, and the lookup compares it
  // through new_nodes[at - 10].
  const auto [found, inserted] = new_index.find_or_insert(
      h, base + new_nodes.size(), [&](std::uint64_t at) { return new_nodes[at - base].first == key; });
  index = found;
  if (!inserted) return shown_ok(new_nodes[index - base].second, x);
  created = true;
  // A display entry left for a key the store no longer holds is still the one shown.
  if (!s.node_key_map.empty()) {
    if (auto e = s.node_key_map.find_hashed(key, h); e != s.node_key_map.end() && !shown_ok(e->second.get(), x))
      return false;
  }
  new_nodes.emplace_back(std::move(key), x);
  new_hashes.push_back(h);
  return true;
}

void NodeStaging::prefetch(std::uint64_t h) const noexcept {
  if (s.inner.node_count() != 0) s.inner.node_table().prefetch_name(h);
  new_index.prefetch(h);
  if (!s.node_key_map.empty()) s.node_key_map.prefetch(h);
}

void NodeStaging::commit_displays() {
  s.node_key_map.reserve(s.node_key_map.size() + new_nodes.size() + staged_display.size());
  // try_emplace keeps an entry that is already there.
  for (auto& [key, x] : staged_display) s.node_key_map.try_emplace(key, py::Ref::borrow(x));
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < new_nodes.size(); ++i) {
    if (i + kAhead < new_nodes.size()) s.node_key_map.prefetch(new_hashes[i + kAhead]);
    s.node_key_map.try_emplace_hashed(new_nodes[i].first, new_hashes[i], py::Ref::borrow(new_nodes[i].second));
  }
  const bool mirrored = s.has_node_key_mirror();
  for (auto& [key, x] : new_nodes)
    if (mirrored) s.mirror_node_key(key);
}

void KeyLookahead::look_ahead(Py_ssize_t j) {
  PyObject* item = PyTuple_GET_ITEM(items_, j);
  const bool two = PyTuple_Check(item) && PyTuple_GET_SIZE(item) >= 2;
  for (int k = 0; k < 2; ++k) {
    // Items 8 apart share slots: items 3 and 11 both use 6 and 7, so item 3 must be finished
    // before item 11 is read ahead.
    Slot& a = slots_[static_cast<std::size_t>((j % kNear) * 2 + k)];
    // Cleared first, so that each early exit below leaves no stale key to take.
    a.ready = false;
    if (!two) continue;
    PyObject* x = PyTuple_GET_ITEM(item, k);
    std::int64_t iv = 0;
    if (exact_int64(x, iv)) {
      if (known_ints_ != nullptr && known_ints_->find(iv)) continue;
      InlineNodeKey ib;
      a.key.assign(int_node_key_inline(iv, ib));
    } else if (PyUnicode_CheckExact(x)) {
      try {
        a.key.assign(node_key_to_string_inline(x, buf_));
      } catch (const py::ErrorAlreadySet&) {
        PyErr_Clear();
        continue;
      }
    } else {
      continue;
    }
    a.hash = NodeStaging::key_hash(a.key);
    a.ready = true;
    st_.prefetch(a.hash);
  }
}

}  // namespace qvx::python
