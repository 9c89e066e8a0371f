/*
 * Turns the outcome of a pair search, which speaks of nodes by position, into one that holds node
 * names, and then into a Python error or a list of node objects. The public overloads for each
 * store type pass through shared templates, which pick the matching name and weight lookups by
 * overload. Positions mean something only in the store that was searched, so naming has to use
 * that same store. After that, found_path decides between error and path, and path_objects turns
 * the names into the graph's objects.
 */
#include "python/algorithms/dijkstra_outcomes.hpp"

#include <utility>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

std::string_view node_name(const qvx_classes::Graph& g, std::uint64_t i) {
  if (auto n = g.node_table().name_at(i)) return *n;
  qvx::internal_failure("node index must be valid");
}
std::string_view node_name(const qvx_classes::DiGraph& g, std::uint64_t i) {
  if (auto n = g.node_table().name_at(i)) return *n;
  qvx::internal_failure("index rows hold valid node slots");
}
std::string_view node_name(const qvx_classes::MultiGraph& g, std::uint64_t i) {
  if (auto n = g.node_at(i)) return *n;
  qvx::internal_failure("path node index should resolve");
}

// Null when the edge has no attribute map; report_of then leaves `stored` at its default value.
const qvx::runtime::CgseValue* stored_value(const qvx_classes::Graph& g, const qvx::algo::UnusableEdge& e,
                                            std::string_view weight) {
  const auto* attrs = g.edge_attrs_at_positions(e.u, e.v);
  return attrs ? attrs->get(weight) : nullptr;
}
const qvx::runtime::CgseValue* stored_value(const qvx_classes::DiGraph& g, const qvx::algo::UnusableEdge& e,
                                            std::string_view weight) {
  const auto* attrs = g.edge_attrs_at_positions(e.u, e.v);
  return attrs ? attrs->get(weight) : nullptr;
}
// The parallel edge the search read: the first unusable one of the pair.
const qvx::runtime::CgseValue* stored_value(const qvx_classes::MultiGraph& g, const qvx::algo::UnusableEdge& e,
                                            std::string_view weight) {
  const qvx::runtime::CgseValue* found = nullptr;
  g.for_each_edge_between_dense(e.u, e.v, [&](std::uint64_t, const qvx::runtime::AttrMap& attrs) {
    // The null test comes first, so edges after the first hit are not weighed again. With parallel
    // weights 3, bad A and bad B, the first is passed over, A is kept and B is ignored.
    if (found == nullptr && qvx::runtime::dijkstra_edge_weight(&attrs, weight).use == qvx::runtime::WeightUse::Unusable)
      found = attrs.get(weight);
  });
  return found;
}

// Copies both names and the stored value, so the report does not depend on the pointer and views
// it was built from.
template <class Store>
UnusableWeightReport report_of(const Store& g, const qvx::algo::UnusableEdge& e, std::string_view weight) {
  UnusableWeightReport r{std::string(node_name(g, e.u)), std::string(node_name(g, e.v)), {}};
  if (const auto* v = stored_value(g, e, weight)) r.stored = *v;
  return r;
}

// The unusable edge and the path are carried over independently, and choosing between them is left
// to found_path. The length is set only together with a path. Path positions 2, 0, 5 become the
// names of those nodes in the same order.
template <class Store>
NamedPairOutcome name_outcome(const Store& g, qvx::algo::PairOutcome&& o, std::string_view weight) {
  NamedPairOutcome out;
  if (o.unusable) out.unusable = report_of(g, *o.unusable, weight);
  if (o.path) {
    std::vector<std::string> keys;
    keys.reserve(o.path->nodes.size());
    for (std::uint32_t i : o.path->nodes) keys.emplace_back(node_name(g, i));
    out.path = std::move(keys);
    out.length = o.path->length;
  }
  return out;
}

}  // namespace

NamedPairOutcome named_outcome(const qvx_classes::Graph& g, qvx::algo::PairOutcome&& o, std::string_view weight) {
  return name_outcome(g, std::move(o), weight);
}
NamedPairOutcome named_outcome(const qvx_classes::DiGraph& g, qvx::algo::PairOutcome&& o, std::string_view weight) {
  return name_outcome(g, std::move(o), weight);
}
NamedPairOutcome named_outcome(const qvx_classes::MultiGraph& g, qvx::algo::PairOutcome&& o,
                               std::string_view weight) {
  return name_outcome(g, std::move(o), weight);
}

UnusableWeightReport unusable_report(const qvx_classes::Graph& g, const qvx::algo::UnusableEdge& e,
                                     std::string_view weight) {
  return report_of(g, e, weight);
}
UnusableWeightReport unusable_report(const qvx_classes::DiGraph& g, const qvx::algo::UnusableEdge& e,
                                     std::string_view weight) {
  return report_of(g, e, weight);
}

// An unusable weight is reported before a missing path, and even when a path was found. The result
// refers into `r`, so `r` must outlive its use. A caller that needs only the checks, such as
// dijkstra_path_length, can ignore the result.
const std::vector<std::string>& found_path(const GraphRef& g, const NamedPairOutcome& r, std::string_view weight,
                                           std::string no_path) {
  if (r.unusable) raise_unusable_weight(g, *r.unusable, weight);
  if (!r.path) qvx::throw_error(qvx::ErrorKind::GraphNoPath, std::move(no_path));
  return *r.path;
}

// The names are looked up in the caller's graph, so the list shows its node objects and not the
// key strings. A name without an object is an internal failure, since the path came from a search
// of that graph. On such a failure `list` releases what was already filled in.
py::Ref path_objects(const GraphRef& g, const std::vector<std::string>& keys) {
  py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    py::Ref shown = g.node_display(keys[i]);
    if (!shown) qvx::internal_failure("path node index should resolve");
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), shown.release());
  }
  return list;
}

}  // namespace qvx::python
