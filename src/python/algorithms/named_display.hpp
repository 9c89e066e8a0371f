#pragma once
// The display cache of the path dicts built from searches held by node names.

#include <Python.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "python/algorithms/traversal_rules.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The object that stands for each named node in one result: the start's (a target, or a source)
// is the caller's object, any other is the row key object recorded when the node was reached,
// else its display object.
class NamedDisplay {
 public:
  // `expected`: room for that many nodes, reserved up front.
  NamedDisplay(const GraphRef& g, std::string_view target, PyObject* target_object, std::size_t expected = 0) : g_(g) {
    shown_.reserve(expected + 1);
    shown_.emplace(std::string(target), py::Ref::borrow(target_object));
  }
  // Records the object the row of `owner` shows for `member`, under the class's rules.
  void reached(std::string_view owner, std::string_view member, bool reverse) {
    py::Ref o = with_state([&](auto& s) {
      using S = std::remove_reference_t<decltype(s)>;
      return TraversalRules<S>::row_key_object(s, reverse, owner, member);
    });
    shown_.insert_or_assign(std::string(member), std::move(o));
  }
  // A new reference to the node's object.
  py::Ref of(const std::string& name) const {
    auto it = shown_.find(name);
    if (it != shown_.end()) return it->second;
    return g_.node_display(name);
  }

 private:
  template <class F>
  py::Ref with_state(F&& f) const {
    if (PyGraph* s = g_.graph_state()) return f(*s);
    if (PyDiGraph* s = g_.digraph_state()) return f(*s);
    if (PyMultiGraph* s = g_.multigraph_state()) return f(*s);
    if (PyMultiDiGraph* s = g_.multidigraph_state()) return f(*s);
    qvx::internal_failure("graph reference without a state");
  }

  const GraphRef& g_;
  std::unordered_map<std::string, py::Ref> shown_;
};

}  // namespace qvx::python
