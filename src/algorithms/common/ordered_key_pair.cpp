#include "algorithms/common/ordered_key_pair.hpp"

namespace qvx::algo {

std::pair<std::string, std::string> ordered_key_pair(std::string_view a, std::string_view b) {
  // string_view compares through char_traits<char>, which orders as unsigned char.
  if (b.compare(a) < 0) return {std::string(b), std::string(a)};
  return {std::string(a), std::string(b)};
}

}  // namespace qvx::algo
