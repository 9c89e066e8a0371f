// The read side of `Graph` that is not a slot: size and adjacency.

#include <string>

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/row_lists.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python::graph_methods {

// Answers size through a templated helper that takes the raw call arguments, and adjacency by
// building a new list from the store's row table under shared access to the state.
QVX_GRAPH_FASTCALL(size) { return compare::size<PyGraph>(self, args, nargs, kwnames); }

QVX_GRAPH_NOARGS(adjacency) {
  return py::guarded_object([&] {
    return with_shared(self, [](PyGraph& s) {
      // The flag says whether the graph has no row display overrides; the callback supplies the
      // object shown for v in u's row.
      return adjacency_list(s, s.inner.row_table(), s.adj_py_keys.empty(), [&](std::string_view u, std::string_view v) {
               return s.adj_row_key_object(u, v);
             }).release();
    });
  });
}

}  // namespace qvx::python::graph_methods
