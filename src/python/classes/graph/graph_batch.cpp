// The plain edge batch: lists and tuples of (u, v) pairs of plain node values, staged by dense index
// and committed with two store calls and two records.

#include "python/classes/graph/graph_batch.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

BatchOutcome collect_attr_edge_batch(PyGraph&, PyObject*, PyObject*) { return BatchOutcome::Declined; }
BatchOutcome collect_plain_edge_batch(PyGraph&, PyObject*) { return BatchOutcome::Declined; }

}  // namespace qvx::python
