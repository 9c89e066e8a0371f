#pragma once
// Verification of the weights on the rows a weighted search expanded, for entry points called with
// `check_rows`. When the weights cannot be vouched for, the entry point raises
// `WeightRowsUnverified` and the package's Python layer re-runs the call after its whole-graph scan.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/weight_profile.hpp"
#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

// How a live weight's oddities are flagged. Simple: an infinity of either sign, a value of a type
// other than exactly bool, int or float and an int past 128 bits are irregular. Keyed (the
// multigraph gate): NaN and positive infinity are irregular, negative infinity only negative, and
// the other two non-numeric.
enum class LiveWeightRule : std::uint8_t { Simple, Keyed };

// Folds a weight read from a live attribute dict into the profile. Probing conversions discard
// their errors; nothing is raised.
void classify_weight_value(PyObject* obj, qvx::algo::WeightProfile& profile,
                           LiveWeightRule rule = LiveWeightRule::Simple);

// Whether the expanded rows' weights pass: false for no trace, a multigraph, rows holding more than
// the graph's row budget, or a profile that fails. An exception raised by a live dict lookup is
// thrown on (`ErrorAlreadySet`). Needs the interpreter lock.
bool expanded_weight_rows_verified(const GraphRef& g, std::optional<qvx::algo::ExpandedRowsTrace> trace,
                                   std::string_view weight, bool allow_negative);

// As above, raising `WeightRowsUnverified` (no arguments) for a failed check.
void verify_expanded_weight_rows(const GraphRef& g, std::optional<qvx::algo::ExpandedRowsTrace> trace,
                                 std::string_view weight, bool allow_negative);

[[noreturn]] void raise_weight_rows_unverified();

}  // namespace qvx::python
