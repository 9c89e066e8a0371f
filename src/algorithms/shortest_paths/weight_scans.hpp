#pragma once
// Whole-graph tests of the stored edge weights: one pass over a store's edges (every parallel edge
// of a multigraph), stopping at the first edge whose value under the weight key passes the test,
// with no allocation. An edge without the key never passes. The tests read the store only, so they
// run with the interpreter lock released while the caller holds the graph borrowed.

#include <string_view>

#include "classes/store_fwd.hpp"

namespace qvx::runtime {
class CgseValue;
}

namespace qvx::algo {

// The value tests, by the stored value's number as it is (`qvx::runtime::number_of_value`).
// Below zero, strictly: negative infinity counts; -0.0, NaN, booleans and non-numbers do not.
bool weight_below_zero(const qvx::runtime::CgseValue& v) noexcept;
// Below zero and finite.
bool weight_finite_negative(const qvx::runtime::CgseValue& v) noexcept;
// No number (a map, an unparsable text), or a NaN or infinite one.
bool weight_nonfinite(const qvx::runtime::CgseValue& v) noexcept;
// A text (not parsed) or a nested map.
bool weight_nonnumeric(const qvx::runtime::CgseValue& v) noexcept;

// Whether some edge's weight is finite and below zero.
// Complexity: O(E) attribute lookups, stopping at the first hit.
bool scan_negative_edge_weight(const qvx_classes::Graph& g, std::string_view weight);
bool scan_negative_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight);
bool scan_negative_edge_weight_multigraph(const qvx_classes::MultiGraph& g, std::string_view weight);
bool scan_negative_edge_weight_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view weight);

// Whether some edge's weight is below zero, negative infinity included. The multigraph form reads
// every parallel edge, so a negative edge beside a heavier one is found.
// Complexity: O(E) attribute lookups, stopping at the first hit.
bool is_negatively_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight);
bool is_negatively_weighted_kernel(const qvx_classes::MultiGraph& g, std::string_view weight);

// Whether some edge's weight is not a finite number. Complexity: O(E), stopping at the first hit.
bool scan_nonfinite_edge_weight(const qvx_classes::Graph& g, std::string_view weight);
bool scan_nonfinite_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight);
bool scan_nonfinite_edge_weight_multigraph(const qvx_classes::MultiGraph& g, std::string_view weight);
bool scan_nonfinite_edge_weight_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view weight);

// Whether some edge's weight is a text or a nested map. Complexity: O(E), stopping at the first hit.
bool scan_nonnumeric_edge_weight(const qvx_classes::Graph& g, std::string_view weight);
bool scan_nonnumeric_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight);

}  // namespace qvx::algo
