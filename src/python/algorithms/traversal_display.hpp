#pragma once
// traversal_display_map: the Python objects that stand for the nodes of a traversal's tree edges.
// The source is the very object the caller passed; every other node is the object its discovering
// parent's row shows for it, which is its display object unless the row shows another one (a row
// override); a root of a forest search is its display object. Each object is made once per call:
// the display objects come from the graph's node-objects tuple (rebuilt once per node change), and
// only nodes shown by an override get an entry of their own.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "algorithms/traversal/bfs_edges.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// A node of the search tree given by the caller: its dense index and the caller's object.
struct TraversalSource {
  std::uint64_t index;
  PyObject* object;  // borrowed; the caller holds it for the call
};

class TraversalDisplayMap {
 public:
  // The object for a dense index, borrowed from the map (valid while it lives).
  PyObject* at(std::uint64_t i) const {
    if (source_ && i == source_->index) return source_->object;
    if (!shown_.empty()) {
      auto it = shown_.find(i);
      if (it != shown_.end()) return it->second.get();
    }
    if (i >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(display_.get()))) qvx::internal_failure("index out of bounds");
    return PyTuple_GET_ITEM(display_.get(), static_cast<Py_ssize_t>(i));
  }
  // The node-objects tuple while no node is shown by a row override, else null: what a caller may
  // fetch objects ahead from (the source's own object aside, every node is shown from it then).
  PyObject* plain_tuple() const noexcept { return shown_.empty() ? display_.get() : nullptr; }

 private:
  template <class S>
  friend TraversalDisplayMap traversal_display_map(S&, std::span<const algo::TreeEdge>, std::optional<TraversalSource>,
                                                   bool);
  py::Ref display_;
  std::optional<TraversalSource> source_;
  std::unordered_map<std::uint64_t, py::Ref> shown_;
};

// With the interpreter lock held, after the search. Complexity: O(pairs), plus one pass over the
// nodes when the node-objects tuple is stale and one row lookup per pair when the rows of the
// searched side carry overrides.
template <class S>
TraversalDisplayMap traversal_display_map(S& s, std::span<const algo::TreeEdge> edges,
                                          std::optional<TraversalSource> source, bool reverse) {
  using Rules = TraversalRules<S>;
  TraversalDisplayMap out;
  out.display_ = s.node_objects_tuple();
  out.source_ = source;
  if (!Rules::has_row_overrides(s, reverse) || edges.empty()) return out;
  const auto& nodes = Rules::nodes(s);
  for (const algo::TreeEdge& e : edges) {
    auto owner = nodes.name_at(e.parent);
    auto member = nodes.name_at(e.child);
    if (!owner || !member) qvx::internal_failure("tree edge names a node the table lacks");
    py::Ref shown = Rules::row_key_object(s, reverse, *owner, *member);
    if (shown.get() != PyTuple_GET_ITEM(out.display_.get(), static_cast<Py_ssize_t>(e.child)))
      out.shown_.insert_or_assign(e.child, std::move(shown));
  }
  return out;
}

}  // namespace qvx::python
