#pragma once
// One node attribute read for every node without an attribute sync: from the node's live dict where
// the graph handed one out (the user may have edited it since the store last took it in), else from
// the store's map. What is read is what a sync would have left in the store under that name, but
// nothing is written: the store, its revision and the dirty state stay as they are, and no other
// key of any dict is converted. Used by the entry points that read a single node attribute and no
// edge attribute (the numeric and attribute assortativity entries and the attribute mixing counts).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/structure/distinct_bits.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

// The graph argument of such an entry point. The four classes themselves are read as they stand
// (their live dicts are read directly); a subclass instance or a wrapper may keep edits where
// only its own sync methods find them, so those are synced first as every attribute reader does.
GraphRef extract_live_node_attr_graph_ref(PyObject* g);

// Per dense index of `store` (the graph's own store or a projection of it with the same nodes):
// the node's value as the numeric coefficient reads it (none without one). Stops at the first
// node, in dense order, whose value is not a number and names it in `unusable`.
// Runs Python code only for values and dicts whose conversion does (it may raise).
// Complexity: O(n + entries of the live dicts).
// The values come numbered by first meeting (numeric_assortativity_of_numbers' input).
struct LiveNumbers {
  std::vector<std::uint32_t> number;  // DistinctBits::kNone without a value
  qvx::algo::DistinctBits distinct;
  std::optional<std::uint64_t> unusable;
};
LiveNumbers live_node_numbers(const GraphRef& g, const qvx_classes::Graph& store, std::string_view attribute);
// The same per dense index of the graph's own store.
LiveNumbers live_node_numbers(const GraphRef& g, std::string_view attribute);
// Reading the graph's own nodes, live_node_numbers notes what each live dict held and, while the
// dict is unchanged since, takes that again instead of reading it. While off (and the notes
// dropped), every dict is read on every call (the former path the tests hold the notes against).
// On by default.
void set_live_number_memo(bool on) noexcept;

// The same as attribute texts (CgseValue::to_text; the empty text without the attribute), each
// node given the number of its text, the texts numbered by first occurrence in dense order.
struct LiveTexts {
  std::vector<std::uint32_t> number;
  std::vector<std::string> texts;
};
LiveTexts live_node_texts(const GraphRef& g, const qvx_classes::Graph& store, std::string_view attribute);
// The same per dense index of the graph's own store.
LiveTexts live_node_texts(const GraphRef& g, std::string_view attribute);

}  // namespace qvx::python
