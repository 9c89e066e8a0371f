#pragma once
// The loop that pulls result items one at a time. `next()` returns the next item, or nothing at the
// end; an item whose conversion fails throws, which ends the collection: the items gathered so far
// are released on the way out and the caller sees the error, never a partial list.

#include <optional>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

template <class Next>
std::vector<py::Ref> collect_items(Next&& next) {
  std::vector<py::Ref> out;
  while (std::optional<py::Ref> item = next()) out.push_back(std::move(*item));
  return out;
}

// A step over a native list: `convert(element)` for each element in order.
template <class Range, class Convert>
auto each_of(const Range& source, Convert convert) {
  return [&source, convert, it = std::begin(source)]() mutable -> std::optional<py::Ref> {
    if (it == std::end(source)) return std::nullopt;
    return convert(*it++);
  };
}

}  // namespace qvx::python
