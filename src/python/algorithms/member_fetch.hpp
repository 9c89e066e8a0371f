#pragma once
// Fetching the display objects of a result's members ahead of need. Members come in search order,
// their objects scattered over the heap and the tuple slots naming them scattered over a tuple of
// every node: a member's slot is asked for two steps ahead and its object, the slot then cached,
// one step ahead, so that hashing the object into a set waits on neither.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/detail/prefetch.hpp"

namespace qvx::python {

inline constexpr std::size_t kMemberAhead = 8;

// Before members[j] is shown from `tuple` (a tuple of display objects by dense index).
inline void fetch_member_ahead(PyObject* tuple, std::span<const std::uint64_t> members, std::size_t j) noexcept {
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple));
  PyObject* const* items = &PyTuple_GET_ITEM(tuple, 0);
  if (j + 2 * kMemberAhead < members.size() && members[j + 2 * kMemberAhead] < n)
    qvx::runtime::detail::prefetch_line(items + members[j + 2 * kMemberAhead]);
  if (j + kMemberAhead < members.size() && members[j + kMemberAhead] < n)
    qvx::runtime::detail::prefetch_line(items[members[j + kMemberAhead]]);
}

}  // namespace qvx::python
