/*
 * Compares a planned size with the machine's physical memory, as reported by sysconf, before
 * anything is allocated.
 */
#include "runtime/memory_room.hpp"

#include <limits>
#include <string>

#include <unistd.h>

#include "runtime/error.hpp"

namespace qvx::runtime {

namespace {

// Less than any store spends: a node holds at least its name and row headers, an edge its two row
// entries.
constexpr std::uint64_t kNodeBytes = 32, kEdgeBytes = 16;

}  // namespace

std::uint64_t machine_memory_bytes() noexcept {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return top;
  const auto p = static_cast<std::uint64_t>(pages), s = static_cast<std::uint64_t>(page);
  // Saturates instead of wrapping, so a huge product cannot pass for a small machine.
  return p > top / s ? top : p * s;
}

bool items_fit(std::uint64_t count, std::uint64_t item_bytes) noexcept {
  // Dividing the room avoids the overflow that count * item_bytes could cause.
  return item_bytes == 0 || count <= machine_memory_bytes() / item_bytes;
}

bool graph_fits(std::uint64_t nodes, std::uint64_t edges) noexcept {
  const std::uint64_t room = machine_memory_bytes();
  // The order matters: once both items_fit calls pass, neither product can wrap and the
  // subtraction cannot go below zero.
  return items_fit(nodes, kNodeBytes) && items_fit(edges, kEdgeBytes) &&
         nodes * kNodeBytes <= room - edges * kEdgeBytes;
}

void require_graph_room(std::uint64_t nodes, std::uint64_t edges, std::string_view what) {
  if (!graph_fits(nodes, edges)) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build " + std::string(what));
}

}  // namespace qvx::runtime
