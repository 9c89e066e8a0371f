#pragma once
// The order in which a pass over a mirror's objects meets memory in order. Live dicts lie in the
// order they were made (a data pass makes them in row order), not in the store's position order, so
// a pass that reads each of them once by position misses the cache on nearly every dict and value;
// by address the same pass reads memory front to back.

#include <cstddef>
#include <vector>

#include "python/classes/common/ref_cells.hpp"

namespace qvx::python {

// A cell met by such a pass: its id and the object it held when the order was taken (a pass that
// reads the object from here loads no cell of the source on the way).
struct AddressedCell {
  std::size_t id;
  PyObject* object;
};

// The cells of `cells` that hold an object other than an empty dict, by the address of their
// objects (ties by id).
// Complexity: O(n) (a radix sort over the address bits in which the objects differ).
std::vector<AddressedCell> filled_cells_by_address(const RefCells& cells);

// `cells` (met in any order, ids distinct) put in the order of their objects' addresses, nearby
// objects together: exactly by address (ties by id) for a short list; for a long one, objects in
// the same 4 KiB page may stay in the order they came (a pass then still meets each page once).
// Complexity: O(n).
void sort_cells_by_address(std::vector<AddressedCell>& cells);

}  // namespace qvx::python
