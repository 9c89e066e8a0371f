/*
 * Keeps, for one result, the Python object that stands for each node name. The constructor seeds
 * the map with the caller's object, reached records row key objects as a search proceeds, and of
 * falls back to the graph's display object for names not recorded. The class-specific row rules
 * are chosen through whichever state pointer is not null.
 */
#include "python/algorithms/named_display.hpp"

#include <type_traits>

#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

template <class F>
py::Ref with_state(const GraphRef& g, F&& f) {
  if (PyGraph* s = g.graph_state()) return f(*s);
  if (PyDiGraph* s = g.digraph_state()) return f(*s);
  if (PyMultiGraph* s = g.multigraph_state()) return f(*s);
  if (PyMultiDiGraph* s = g.multidigraph_state()) return f(*s);
  qvx::internal_failure("graph reference without a state");
}

}  // namespace

NamedDisplay::NamedDisplay(const GraphRef& g, std::string_view given_name, PyObject* given) : g_(g) {
  shown_.emplace(std::string(given_name), py::Ref::borrow(given));
}

void NamedDisplay::reached(std::string_view owner, std::string_view member, bool reverse) {
  py::Ref o = with_state(g_, [&](auto& s) {
    using S = std::remove_reference_t<decltype(s)>;
    return TraversalRules<S>::row_key_object(s, reverse, owner, member);
  });
  // A later call for the same member replaces the earlier object, including the seeded one.
  shown_.insert_or_assign(std::string(member), std::move(o));
}

py::Ref NamedDisplay::of(const std::string& name) const {
  auto it = shown_.find(name);
  if (it != shown_.end()) return it->second;
  return g_.node_display(name);
}

}  // namespace qvx::python
