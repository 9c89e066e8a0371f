// Insertion of `MultiGraph`: the multigraph classes' keyed insertion over this class's state, and
// the store call whose refusal it raises.

#include <optional>
#include <string_view>
#include <variant>

#include "classes/fail_closed.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Turns the store's two-way result into a plain key: a Refusal becomes a GraphError carrying its
// display text, and a stored edge gives back its integer key.
std::uint64_t added_or_raise(const qvx_classes::MultiGraph::AddEdgeResult& r) {
  if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r))
    qvx::throw_error(qvx::ErrorKind::GraphError, refused->display());
  // A refusal has left by the throw above, so the variant holds the key here; std::get on the
  // other alternative would raise bad_variant_access, not a GraphError.
  return std::get<std::uint64_t>(r);
}

}  // namespace

std::uint64_t PyMultiGraph::store_add_keyed_edge(std::string_view ku, std::string_view kv,
                                                 std::optional<std::uint64_t> key, qvx::runtime::AttrMap attrs) {
  // The attribute map is moved into the store, so it must not be read after this call. An empty
  // key is passed on as empty, and the key that comes back is the one to use from then on.
  return added_or_raise(inner.add_edge(ku, kv, key, std::move(attrs)));
}

std::uint64_t PyMultiGraph::store_add_keyed_edge_found(std::string_view ku, std::optional<std::uint64_t> su,
                                                       std::string_view kv, std::optional<std::uint64_t> sv,
                                                       std::optional<std::uint64_t> key, qvx::runtime::AttrMap attrs) {
  // Same contract as the add by names alone, with su and sv handed on beside their names; either
  // may be empty.
  return added_or_raise(inner.add_edge_found(ku, su, kv, sv, key, std::move(attrs)));
}

py::Ref fast_add_explicit_edge_impl(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* key) {
  return fast_add_explicit_edge(s, u, v, key);
}

// The null key of the keyless overload arrives here, and that overload drops the key object
// returned.
py::Ref add_edge_impl(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* key, PyObject* attr) {
  return add_keyed_edge(s, u, v, key, attr);
}

void add_nodes_from_impl(PyMultiGraph& s, PyObject* nodes, PyObject* attr) { add_nodes_per_item(s, nodes, attr); }

}  // namespace qvx::python
