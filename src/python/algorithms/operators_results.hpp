#pragma once
// What every operator entry shares: the operands read (synced first where a kernel copies
// attributes), the objects their nodes show, the texts that name pair nodes by their tuples' keys,
// and the result objects built from the kernels' stores. All of it runs with the interpreter lock
// held, before the kernel (reads) or after it (results).

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python::operators {

// Which attributes a kernel carries into its result; those are pushed from the live dicts first.
enum class Reads : std::uint8_t { Structure, EdgeAttrs, AllAttrs };

GraphRef operand(PyObject* g, Reads reads);

// The object each node of `form` (one of g's read forms) shows, by dense index.
template <class Store>
std::vector<py::Ref> form_displays(const GraphRef& g, const Store& form) {
  std::vector<py::Ref> out;
  const std::vector<std::string_view> names = form.node_table().live_names();
  out.reserve(names.size());
  for (std::string_view n : names) out.push_back(g.node_display(n));
  return out;
}

// Per object, the text it adds to the canonical key of a tuple holding it, so that a pair name made
// natively from two texts is the key of the tuple of the two objects. Raises what the object's own
// key conversion raises. Complexity: one key conversion per object.
std::vector<std::string> tuple_member_texts(const std::vector<py::Ref>& shown);

// The display objects and tuple texts of one operand form.
struct PairMembers {
  std::vector<py::Ref> shown;
  std::vector<std::string> texts;
};
template <class Store>
PairMembers pair_members(const GraphRef& g, const Store& form) {
  PairMembers m{form_displays(g, form), {}};
  m.texts = tuple_member_texts(m.shown);
  return m;
}

// A line graph or product: each node shows as the 2-tuple of its members' objects (stored under
// that tuple's key, which the kernel named it by); a fresh policy of the result's mode, no records.
py::Ref pair_result(algo::PairResult<qvx_classes::Graph>&& r, const PairMembers& first, const PairMembers& second);
py::Ref pair_result(algo::PairResult<qvx_classes::DiGraph>&& r, const PairMembers& first,
                    const PairMembers& second);

// A result over operand keys: each node shows as g's object, else h's; the store's records kept.
py::Ref operand_nodes_result(qvx_classes::Graph&& store, const GraphRef& g, const GraphRef& h);

// A result rebuilt as a user would add it: around `policy`, one recorded add_node per node of
// `names` (showing `shown`), then `edges` (dense indices of `names`) in one batch.
py::Ref rebuilt_graph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                      std::vector<py::Ref>&& shown, const algo::IndexPairs& edges);
py::Ref rebuilt_digraph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                        std::vector<py::Ref>&& shown, const algo::IndexPairs& edges);

}  // namespace qvx::python::operators
