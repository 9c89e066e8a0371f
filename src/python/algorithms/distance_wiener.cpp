// The Wiener-type indices: wiener_index(g, weight=None), gutman_index_rust, schultz_index_rust,
// hyper_wiener_index_rust, hyper_wiener_index_weighted_rust(g, weight_attr) and
// harmonic_diameter_rust. The weighted ones push the graph's attribute edits into its store first
// and search the least-weight projection of a multigraph, refusing weights a search cannot use.

#include <Python.h>

#include <cstdint>
#include <vector>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "algorithms/distance/wiener.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Exposes distance-based graph indices to Python: each entry binds its arguments, gets a
// projection of the graph, runs a kernel on it and returns a Python float. Hop-count entries take
// the projection while holding the GIL, release it around the kernel and hold it again to build
// the result. Weighted entries go through `weighted_index`, which splits the work into preparing,
// running and converting. Both routes end in `index_value`, where this enum decides whether
// unjoined pairs are an error; the harmonic diameter bypasses it, since its kernel returns a bare
// double.
enum class Check { Infinite, Connected };

// The value, or the error of a refused weight, an overflow or (`Connected`) a pair not joined.
template <class Store>
py::Ref index_value(const GraphRef& g, const Store* searched, const algo::IndexValue& v, std::string_view weight,
                    Check check) {
  // The order fixes which error wins when several apply: a refused weight first, then overflow,
  // then a graph that is not connected.
  if (v.unusable) {
    // Hop-count callers pass a null store because they read no weights, so a refusal arriving
    // without a store means the caller broke that contract.
    if (searched == nullptr) qvx::internal_failure("a refused weight names its store");
    raise_unusable_weight(g, unusable_report(*searched, *v.unusable, weight), weight);
  }
  if (v.overflow) qvx::throw_error(ErrorKind::Overflow, "the index does not fit in 64-bit integer terms");
  // Under `Infinite` an unjoined pair is no error and the kernel's value goes out as it stands.
  if (check == Check::Connected && !v.connected) qvx::throw_error(ErrorKind::GraphError, "Graph is not connected");
  return py::checked(PyFloat_FromDouble(v.value));
}

// Carries the projection along with the value, because a refused weight is reported by reading the
// same store the kernel searched. Exactly one pointer is set, and `convert` tells the two cases
// apart by testing `directed`.
struct WeightedIndex {
  std::shared_ptr<ProjectedStore<qvx_classes::Graph>> undirected;
  std::shared_ptr<ProjectedStore<qvx_classes::DiGraph>> directed;
  algo::IndexValue value;
};

// One weighted kernel on the least-weight projection (`directed` picks the directed one for the
// directed kinds), through the entry that syncs attributes first.
py::Ref weighted_index(PyObject* graph, std::string_view weight, bool directed_kinds_directed, Check check,
                       algo::IndexValue (*undirected_kernel)(const qvx_classes::Graph&, std::string_view),
                       algo::IndexValue (*directed_kernel)(const qvx_classes::DiGraph&, std::string_view)) {
  // Picks and builds the projection, then returns the kernel run as a closure. The closure
  // captures by value, since this lambda's locals are gone when it runs; `weight` is still a view,
  // so the caller's string must outlive the whole call.
  auto prepare = [&](GraphRef& g) -> std::function<WeightedIndex()> {
    // A caller passing false here may leave `directed_kernel` null, as the weighted hyper-Wiener
    // entry does, because this branch is the only one that uses it.
    if (directed_kinds_directed && g.is_directed()) {
      // Shared ownership lets both the closure and the returned `WeightedIndex` hold the
      // projection, and keeps the closure copyable, which `std::function` requires.
      auto held = std::make_shared<ProjectedStore<qvx_classes::DiGraph>>(g.directed_weighted(weight));
      return [held, weight, directed_kernel]() {
        return WeightedIndex{nullptr, held, directed_kernel(**held, weight)};
      };
    }
    // A MultiDiGraph read as undirected is read as a DiGraph is: the lightest arc of each ordered
    // pair, then the two directions merged by the DiGraph's rule, so both classes agree on the same
    // single arcs.
    auto held = std::make_shared<ProjectedStore<qvx_classes::Graph>>(
        g.kind() == GraphKind::MultiDiGraph
            ? ProjectedStore<qvx_classes::Graph>::borrowed(&g.undirected_folded(qvx_classes::weight_fold(
                  qvx_classes::ParallelFold::Min, weight,
                  [weight](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
                    // An arc without an attribute map is weighed as if its map were empty, so it
                    // gets the same treatment as an arc that merely lacks the named attribute.
                    return attrs != nullptr ? qvx_classes::projection_weight(*attrs, weight)
                                            : qvx_classes::projection_weight(qvx::runtime::AttrMap(), weight);
                  })))
            : g.undirected_weighted(weight));
    return [held, weight, undirected_kernel]() {
      return WeightedIndex{held, nullptr, undirected_kernel(**held, weight)};
    };
  };
  // Hands `index_value` the store that was really searched, so that an unusable weight is looked
  // up in the projection where the kernel found it.
  auto convert = [&](GraphRef& g, WeightedIndex r) -> py::Ref {
    if (r.directed) return index_value(g, r.directed->get(), r.value, weight, check);
    return index_value(g, r.undirected->get(), r.value, weight, check);
  };
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert);
}

const py::Signature kWienerSig("wiener_index", {{"g", true}, {"weight"}});
const py::Signature kGutmanSig("gutman_index_rust", {{"g", true}});
const py::Signature kSchultzSig("schultz_index_rust", {{"g", true}});
const py::Signature kHyperSig("hyper_wiener_index_rust", {{"g", true}});
const py::Signature kHyperWeightedSig("hyper_wiener_index_weighted_rust", {{"g", true}, {"weight_attr", true}});
const py::Signature kHarmonicDiameterSig("harmonic_diameter_rust", {{"g", true}});

// With a weight the call goes to the Dijkstra kernels, without one to the BFS kernels, which need
// no attribute sync. Both keep the direction of directed graphs and let unjoined pairs through: a
// path of three nodes has distances 1, 1 and 2 and so an unweighted index of 4.
PyObject* wiener_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kWienerSig, args, nargs, kwnames, a);
    if (a.has(1)) {
      // Owns a copy of the name for the whole call, as `weighted_index` and its closures hold only
      // views of it.
      const std::string weight(py::arg_str(a[1], "weight"));
      return weighted_index(a[0], weight, true, Check::Infinite, &algo::wiener_index_dijkstra,
                            &algo::wiener_index_dijkstra_directed)
          .release();
    }
    GraphRef g = extract_graph_ref(a[0]);
    algo::IndexValue v;
    if (g.is_directed()) {
      const qvx_classes::DiGraph* d = g.directed();
      if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
      // The projection is fetched before this line; the kernel then touches only the C++ store,
      // and the GIL is back at the end of the branch, before the float is made.
      py::ReleaseGil nogil;
      v = algo::wiener_index_bfs_directed(*d);
    } else {
      const qvx_classes::Graph& u = g.undirected();
      py::ReleaseGil nogil;
      v = algo::wiener_index_bfs(u);
    }
    // The store type is spelled out because a null pointer gives the template nothing to deduce it
    // from.
    return index_value<qvx_classes::Graph>(g, nullptr, v, "", Check::Infinite).release();
  });
}

// `kernel(store, degrees)`: degrees null for the store's own row lengths.
using HopKernel = algo::IndexValue (*)(const qvx_classes::Graph&, const std::vector<std::uint64_t>*);

PyObject* hop_index(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    HopKernel kernel, bool reads_degrees) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Distances do not see parallel edges; degrees count them.
    const bool counted = reads_degrees && g.is_multigraph();
    // Folding with a count keeps the number of parallel edges on each merged edge. Two nodes
    // joined by two parallel edges have degree 2 each at distance 1, so their Gutman term is 2 * 2
    // * 1 = 4, where the plain projection would give 1.
    const qvx_classes::Graph& u = counted ? g.undirected_folded(qvx_classes::parallel_count_fold()) : g.undirected();
    algo::IndexValue v;
    {
      py::ReleaseGil nogil;
      // Declared outside the kernel call so that the vector outlives the pointer passed to it; it
      // stays empty when the store's row lengths already are the degrees.
      const std::vector<std::uint64_t> deg = counted ? qvx_classes::counted_row_degrees(u) : std::vector<std::uint64_t>();
      v = kernel(u, counted ? &deg : nullptr);
    }
    return index_value<qvx_classes::Graph>(g, nullptr, v, "", Check::Connected).release();
  });
}

PyObject* gutman_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return hop_index(kGutmanSig, args, nargs, kwnames, &algo::gutman_index_kernel, true);
}
PyObject* schultz_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return hop_index(kSchultzSig, args, nargs, kwnames, &algo::schultz_index_kernel, true);
}
PyObject* hyper_wiener_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The lambda only drops the unused degrees argument. It must stay free of captures to convert to
  // the `HopKernel` function pointer.
  return hop_index(
      kHyperSig, args, nargs, kwnames,
      [](const qvx_classes::Graph& u, const std::vector<std::uint64_t>*) { return algo::hyper_wiener_index_kernel(u); },
      false);
}

PyObject* hyper_wiener_index_weighted(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kHyperWeightedSig, args, nargs, kwnames, a);
    const std::string weight(py::arg_str(a[1], "weight_attr"));
    // Directed graphs are read as undirected here, so no directed kernel is needed, and an
    // unjoined pair raises an error instead of giving infinity.
    return weighted_index(a[0], weight, false, Check::Connected, &algo::hyper_wiener_index_weighted_kernel, nullptr)
        .release();
  });
}

PyObject* harmonic_diameter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kHarmonicDiameterSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Directions are ignored. For a path of three nodes the 3 pairs have inverse distances 1, 1
    // and 1/2, which gives 3 / 2.5 = 1.2.
    const qvx_classes::Graph& u = g.undirected();
    double v = 0.0;
    {
      py::ReleaseGil nogil;
      v = algo::harmonic_diameter_kernel(u);
    }
    return py::checked(PyFloat_FromDouble(v)).release();
  });
}

PyMethodDef kWienerFunctions[] = {
    {"wiener_index", py::as_cfunction(&wiener_index), METH_FASTCALL | METH_KEYWORDS,
     "wiener_index(g, weight=None)\n--\n\nThe sum of the distances over node pairs; +inf when a pair is not joined."},
    {"gutman_index_rust", py::as_cfunction(&gutman_index), METH_FASTCALL | METH_KEYWORDS,
     "gutman_index_rust(g)\n--\n\nThe sum of deg(u) deg(v) d(u, v) over unordered pairs."},
    {"schultz_index_rust", py::as_cfunction(&schultz_index), METH_FASTCALL | METH_KEYWORDS,
     "schultz_index_rust(g)\n--\n\nThe sum of (deg(u) + deg(v)) d(u, v) over unordered pairs."},
    {"hyper_wiener_index_rust", py::as_cfunction(&hyper_wiener_index), METH_FASTCALL | METH_KEYWORDS,
     "hyper_wiener_index_rust(g)\n--\n\nThe sum of d^2 + d over unordered pairs."},
    {"hyper_wiener_index_weighted_rust", py::as_cfunction(&hyper_wiener_index_weighted), METH_FASTCALL | METH_KEYWORDS,
     "hyper_wiener_index_weighted_rust(g, weight_attr)\n--\n\nThe sum of d^2 + d over unordered pairs, weighted."},
    {"harmonic_diameter_rust", py::as_cfunction(&harmonic_diameter), METH_FASTCALL | METH_KEYWORDS,
     "harmonic_diameter_rust(g)\n--\n\nn (n - 1) / 2 over the sum of 1/d of the joined pairs."},
};

// Registers the table as a side effect of static initialisation. It has to stay below the table,
// since statics of one translation unit are initialised in the order they are defined.
const FunctionTableRegistration kRegisterWienerFunctions(kWienerFunctions);

}  // namespace

}  // namespace qvx::python
