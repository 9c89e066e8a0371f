#pragma once
// How an item of an indexed keyed batch gets its key, for both multigraph stores: the key given, the
// key a keyless add_edge would choose at that point, or the key an earlier item of the batch got.

#include <cstdint>
#include <vector>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

enum class BatchKeyRule : std::uint8_t { Given, Choose, SameAs };

// The key of one item (`key`: the given key, or for SameAs the index of the earlier item); `keys`
// holds the keys of the items before it, `choose` answers the keyless choice.
template <class Choose>
std::uint64_t batch_item_key(BatchKeyRule rule, std::uint64_t key, const std::vector<std::uint64_t>& keys,
                             Choose&& choose) {
  switch (rule) {
    case BatchKeyRule::SameAs:
      if (key >= keys.size()) qvx::internal_failure("batch key names a later item");
      return keys[key];
    case BatchKeyRule::Choose:
      return choose();
    case BatchKeyRule::Given:
      break;
  }
  return key;
}

}  // namespace qvx_classes::detail
