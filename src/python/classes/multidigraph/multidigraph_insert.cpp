// Insertion of `MultiDiGraph`: the multigraph classes' keyed insertion over this class's state, and
// the store call whose refusal it raises.

#include <optional>
#include <string_view>

#include "classes/fail_closed.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Passes keyed edge insertions to the store and turns its refusals into graph errors. Both member
// functions move the attributes into `inner` and return the number it gives back; a `FailClosed`
// is rethrown as a `GraphError` with the same text, while other exceptions pass through untouched.
// The free functions delegate to the shared insertion templates.
std::uint64_t PyMultiDiGraph::store_add_keyed_edge(std::string_view ku, std::string_view kv,
                                                   std::optional<std::uint64_t> key, qvx::runtime::AttrMap attrs) {
  try {
    return inner.add_edge(ku, kv, key, std::move(attrs));
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
}

// `su` goes with `ku` and `sv` with `kv`. The two optionals share a type with `key`, so a swapped
// argument would still compile.
std::uint64_t PyMultiDiGraph::store_add_keyed_edge_found(std::string_view ku, std::optional<std::uint64_t> su,
                                                         std::string_view kv, std::optional<std::uint64_t> sv,
                                                         std::optional<std::uint64_t> key,
                                                         qvx::runtime::AttrMap attrs) {
  try {
    return inner.add_edge_found(ku, su, kv, sv, key, std::move(attrs));
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
}

py::Ref add_edge_impl(PyMultiDiGraph& s, PyObject* u, PyObject* v, PyObject* key, PyObject* attr) {
  return add_keyed_edge(s, u, v, key, attr);
}


void add_nodes_from_impl(PyMultiDiGraph& s, PyObject* nodes, PyObject* attr) { add_nodes_per_item(s, nodes, attr); }


}  // namespace qvx::python
