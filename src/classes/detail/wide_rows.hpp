#pragma once
// The copies' row passes in eight-lane vector steps, for processors that have them (AVX2, asked of
// the processor at run time): a row's entries split around a slot by compress shuffles, and short
// runs sorted by fixed compare-exchange networks. Per row the scalar passes spend most of their time
// in data-dependent steps (a coin-toss branch or a count per entry, a rank per entry); these take
// the same few vector steps whatever the entries. Results are the scalar passes' to the entry.

#include <cstddef>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// Whether this processor runs the passes below (else they must not be called).
bool wide_rows_available() noexcept;

// canonical_rows_by_rows (canonical_rows.hpp) in vector steps: the same rows, carved alike, the
// same `changed`, the same refusal of an entry naming no slot. Complexity: as canonical_rows_by_rows.
std::vector<Row> canonical_rows_by_rows_wide(const std::vector<Row>& rows, bool& changed);

// Sorts the run of n entries at d ascending; `scratch` has room for n + 32. Complexity: O(1) vector
// steps for n <= 32, else as sort_row_run.
void sort_row_run_wide(RowEntry* d, std::size_t n, RowEntry* scratch);

}  // namespace qvx_classes::detail
