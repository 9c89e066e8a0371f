#pragma once
// The row-entry attribute maps now stand with the shared kernel helpers; kept so that the tree
// kernels' includes keep building until they name the shared header.

#include "algorithms/common/row_edge_maps.hpp"
