#pragma once
// Two node names as an owned (smaller, larger) pair by unsigned byte order, a prefix first: the key
// under which the tree kernels store undirected edges.

#include <string>
#include <string_view>
#include <utility>

namespace qvx::algo {

// Equal names give (a, b). Complexity: O(|a| + |b|).
std::pair<std::string, std::string> ordered_key_pair(std::string_view a, std::string_view b);

}  // namespace qvx::algo
