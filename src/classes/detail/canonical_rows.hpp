#pragma once
// The undirected store's rows in the order a copy built edge by edge gives them (canonical order):
// row j lists the smaller slots i < j whose rows list j, increasing, then its own entries t >= j in
// their order.

#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// n empty rows, in the row array a dropped store of n slots left when one is held (~Graph keeps
// it): a copy of 10^6 edges otherwise faulted in a fresh array of its 10^5 rows every time.
std::vector<Row> empty_rows_in_kept_block(std::size_t n);

// The rows in canonical order by the vector-step row build (wide_rows.hpp) where the processor has
// it, else by whichever of the two builds below suits their size. `changed`:
// whether any row differs from its given order. An entry naming no slot is a broken invariant.
std::vector<Row> canonical_rows_of(const std::vector<Row>& rows, bool& changed);

// Rows are symmetric (i lists j exactly when j lists i), so the smaller slots that list j are the
// entries of row j below j: each result row comes from its own row alone, read in turn and written
// once in a block of its own length. Complexity: O(slots + entries log(row length)).
std::vector<Row> canonical_rows_by_rows(const std::vector<Row>& rows, bool& changed);

// One pass in slot order: when row j is reached, every smaller slot listing j has been appended to
// result row j already; row j's own entries t >= j follow, and j is appended to the result row of
// each t > j it lists. Rows found not to be symmetric (a result row of another length than its row)
// are built by canonical_rows_by_rows instead. Complexity: O(slots + entries).
std::vector<Row> canonical_rows_by_scatter(const std::vector<Row>& rows, bool& changed);

}  // namespace qvx_classes::detail
