// Shared pieces of the named-graph kernels.

#include "generators/named/named_detail.hpp"

#include <new>

namespace qvx::gen::named::detail {

std::string dec(U64 v) { return std::to_string(v); }

// Ends in refuse, which throws, so callers need no return after it: balanced_tree_kernel would
// otherwise go on to build with a wrapped count. There r=2, h=64 gives "node count overflow for
// r=2, h=64".
void overflow(const char* what, std::initializer_list<std::pair<const char*, U64>> params) {
  std::string text = std::string(what) + " overflow for ";
  bool first = true;
  for (const auto& [name, value] : params) {
    if (!first) text += ", ";
    first = false;
    text += name;
    text += '=';
    text += dec(value);
  }
  refuse(std::move(text));
}

Graph strict_store() { return Graph(qvx::runtime::CompatibilityMode::strict); }

Graph integer_store(U64 count) {
  // Inside build_or_memory_error, which names the graph.
  if (!runtime::items_fit(count, 32)) throw std::bad_alloc();
  Graph g = strict_store();
  g.extend_nodes_unrecorded(count);
  return g;
}

// The length counts bytes, not characters: a two-byte UTF-8 "é" becomes "str:2:é".
std::string str_key(std::string_view text) {
  std::string out = "str:";
  out += dec(text.size());
  out += ':';
  out += text;
  return out;
}

}  // namespace qvx::gen::named::detail
