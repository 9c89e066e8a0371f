#pragma once
// The display objects of the nodes of one path result held by node names. Built and read with the
// interpreter lock held.

#include <Python.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The object that stands for each named node in one result: the search's root (a source or a
// target) is the caller's object, any other the row key object recorded when the node was reached,
// else its display object.
class NamedDisplay {
 public:
  NamedDisplay(const GraphRef& g, std::string_view root, PyObject* root_object) : g_(g) {
    shown_.emplace(std::string(root), py::Ref::borrow(root_object));
  }
  // Records the object the row of `owner` shows for `member`, under the class's rules.
  void reached(std::string_view owner, std::string_view member, bool reverse) {
    shown_.insert_or_assign(std::string(member), row_object(owner, member, reverse));
  }
  // The object the row of `owner` shows for `member` (the predecessor row when `reverse`), not
  // recorded.
  py::Ref row_object(std::string_view owner, std::string_view member, bool reverse) const {
    return with_state([&](auto& s) {
      using S = std::remove_reference_t<decltype(s)>;
      return TraversalRules<S>::row_key_object(s, reverse, owner, member);
    });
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
