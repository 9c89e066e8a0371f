#pragma once
// Attribute-name str objects shared by the dicts one owner makes (at most 64 names): a graph whose
// edges all hold "weight" then holds one such str, not one per dict.

#include <string>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

using KeyNameCache = std::vector<std::pair<std::string, py::Ref>>;

}  // namespace qvx::python
