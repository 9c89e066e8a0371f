// The one-call builders of the plain integer shapes: grids, lattices and Kneser graphs with tuple
// names, caveman graphs and r-ary trees on a lazy int range, and the circular ladder generator. Each
// builds its store in the effective mode with the lock held and moves it into the new graph.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classes/graph_store.hpp"
#include "generators/native_builders.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/generators/generator_road.hpp"
#include "python/graph_ref/live_display_fill.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace {

using qvx_classes::Graph;

constexpr double kHalfSqrt3 = 0.8660254037844386;

// The coordinates of a name made by the builders: "(a, b, ...)", "(a,)", "()" or a bare decimal,
// into `out` (cleared first).
void name_coordinates(std::string_view name, bool& bare, std::vector<std::uint64_t>& out) {
  out.clear();
  bare = name.empty() || name.front() != '(';
  std::uint64_t v = 0;
  bool digit = false;
  for (const char c : name) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      digit = true;
    } else if (digit) {
      out.push_back(v);
      v = 0;
      digit = false;
    }
  }
  if (digit) out.push_back(v);
}

// The tuple of ints of every node (its int for a bare decimal name) in the display map; with
// `pos`, the node's attribute dict {"pos": (x, y)} from pos(i, j) in the node attribute mirror.
using PosFn = std::pair<double, double> (*)(std::uint64_t i, std::uint64_t j);

// Coordinates repeat across nodes: one int object per value below the cache size, shared by every
// tuple that holds it.
class CoordinateInts {
 public:
  explicit CoordinateInts(std::size_t node_count) : cached_(std::min<std::size_t>(node_count, 1u << 16)) {}
  PyObject* take(std::uint64_t v) {
    if (v >= cached_.size()) return py::checked(PyLong_FromUnsignedLongLong(v)).release();
    if (!cached_[v]) cached_[v] = py::checked(PyLong_FromUnsignedLongLong(v));
    Py_INCREF(cached_[v].get());
    return cached_[v].get();
  }

 private:
  std::vector<py::Ref> cached_;
};

// The display object of a builder's name: the tuple of its coordinates, or its int when bare.
py::Ref int_tuple_display(std::string_view name, CoordinateInts& ints, std::vector<std::uint64_t>& coords) {
  bool bare = false;
  name_coordinates(name, bare, coords);
  if (bare) return py::checked(PyLong_FromUnsignedLongLong(coords.empty() ? 0 : coords[0]));
  py::Ref t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(coords.size())));
  for (std::size_t k = 0; k < coords.size(); ++k)
    PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(k), ints.take(coords[k]));
  // A tuple of ints cannot be part of a cycle; the collector would untrack it on its first pass.
  PyObject_GC_UnTrack(t.get());
  return t;
}

// The deferred fill of a builder's graph: the display objects of the live names below `stop` (the
// builder's nodes), made when the map is first used.
void fill_int_tuple_names(NodeDisplayMap& map, const qvx_classes::NodeTable& table, std::uint64_t stop) {
  with_live_names_below(table, stop, [&](std::size_t count, auto& name_at) {
    CoordinateInts ints(count);
    std::vector<std::uint64_t> coords;
    // The names of one table are distinct; each object is made as its entry goes in (a failure
    // leaves the map as it was).
    map.put_new_batch(count, name_at, [&](std::size_t i) { return int_tuple_display(name_at(i), ints, coords); });
  });
}

void show_int_tuple_names(PyGraph& s, PosFn pos) {
  if (pos == nullptr) {
    s.node_key_map.defer_fill(&fill_int_tuple_names, s.inner.node_table().slot_count());
    return;
  }
  const std::vector<std::string_view> names = s.inner.node_table().live_names();
  CoordinateInts ints(names.size());
  // Every display object first, then the map filled in one batch.
  std::vector<py::Ref> shown(names.size());
  std::vector<std::uint64_t> coords;
  for (std::size_t i = 0; i < names.size(); ++i) {
    shown[i] = int_tuple_display(names[i], ints, coords);
    if (coords.size() == 2) {
      const auto [x, y] = pos(coords[0], coords[1]);
      py::Ref xy = py::checked(Py_BuildValue("(dd)", x, y));
      py::Ref d = py::checked(PyDict_New());
      if (PyDict_SetItemString(d.get(), "pos", xy.get()) != 0) throw py::ErrorAlreadySet();
      if (auto slot = s.slot_of(names[i])) s.node_dicts.put(*slot, d.get());
    }
  }
  // The names of one table are distinct.
  s.node_key_map.put_new_batch(
      names.size(), [&](std::size_t i) { return names[i]; }, [&](std::size_t i) noexcept { return std::move(shown[i]); });
}

std::pair<double, double> hexagonal_pos(std::uint64_t i, std::uint64_t j) {
  const double x = static_cast<double>(j % 2) * (static_cast<double>(i % 2) - 0.5) +
                   (static_cast<double>(i / 2) + (static_cast<double>(i) + 0.5));
  return {x, static_cast<double>(j) * kHalfSqrt3};
}

std::pair<double, double> triangular_pos(std::uint64_t i, std::uint64_t j) {
  return {static_cast<double>(j % 2) * 0.5 + static_cast<double>(i), static_cast<double>(j) * kHalfSqrt3};
}

PyObject* tuple_graph(Graph&& store, PosFn pos = nullptr) {
  return moved_store_to_py<PyGraph>(std::move(store), [&](PyGraph& s) { show_int_tuple_names(s, pos); }).release();
}

// A kernel's FailClosed is the call's ValueError with its debug text.
template <class F>
Graph fail_closed_as_value_error(F&& build) {
  try {
    return build();
  } catch (const qvx_classes::FailClosed& e) {
    py::raise_value_error(qvx_classes::fail_closed_debug_text(e));
  }
}

qvx::runtime::CompatibilityMode mode() { return qvx::runtime::effective_compatibility_mode(); }

const py::Signature kGrid2dSig("grid_2d_graph_simple", {{"m", true}, {"n", true}});
const py::Signature kGridSig("grid_graph_native", {{"dimensions", true}, {"periodic", true}});
const py::Signature kHexSig("hexagonal_lattice_graph_simple", {{"m", true}, {"n", true}, {"with_positions", false}});
const py::Signature kTriSig("triangular_lattice_graph_simple", {{"m", true}, {"n", true}, {"with_positions", false}});
const py::Signature kKneserSig("kneser_graph_native", {{"n", true}, {"k", true}});
const py::Signature kCavemanSig("caveman_graph_native", {{"l", true}, {"k", true}});
const py::Signature kRarySig("full_rary_tree_native", {{"r", true}, {"n", true}});
const py::Signature kLadderSig("circular_ladder_graph_native", {{"n", true}});

PyObject* grid_2d_graph_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kGrid2dSig, args, nargs, kwnames, a);
    const std::uint64_t m = py::arg_u64(a[0], "m");
    const std::uint64_t n = py::arg_u64(a[1], "n");
    std::uint64_t count = 0;
    if (__builtin_mul_overflow(m, n, &count))
      py::raise_value_error("node count overflow for m=" + std::to_string(m) + ", n=" + std::to_string(n));
    return tuple_graph(Graph::grid_2d(mode(), m, n));
  });
}

PyObject* grid_graph_native(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kGridSig, args, nargs, kwnames, a);
    std::vector<std::uint64_t> sizes;
    for (const py::Ref& item : py::arg_sequence_items(a[0], "dimensions")) sizes.push_back(py::arg_u64(item.get(), "dimensions"));
    std::vector<bool> periodic;
    for (const py::Ref& item : py::arg_sequence_items(a[1], "periodic")) periodic.push_back(py::arg_bool(item.get(), "periodic"));
    return tuple_graph(Graph::grid_nd(mode(), sizes, periodic));  // refusals keep their display text
  });
}

template <const py::Signature& Sig, Graph (*Build)(qvx::runtime::CompatibilityMode, std::uint64_t, std::uint64_t),
          PosFn Pos>
PyObject* lattice_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const std::uint64_t m = py::arg_u64(a[0], "m");
    const std::uint64_t n = py::arg_u64(a[1], "n");
    const bool with_positions = a[2] != nullptr && py::arg_bool(a[2], "with_positions");
    return tuple_graph(Build(mode(), m, n), with_positions ? Pos : nullptr);
  });
}

PyObject* kneser_graph_native(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kKneserSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t k = py::arg_u64(a[1], "k");
    return tuple_graph(Graph::kneser(mode(), n, k));
  });
}

// Integer nodes 0..N-1 from the decimal range: the conversion shows them as a lazy int range.
template <const py::Signature& Sig, Graph (*Build)(qvx::runtime::CompatibilityMode, std::uint64_t, std::uint64_t)>
PyObject* int_range_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const std::uint64_t x = py::arg_u64(a[0], Sig.param_name(0));
    const std::uint64_t y = py::arg_u64(a[1], Sig.param_name(1));
    return generated_store_to_py<PyGraph>(fail_closed_as_value_error([&] { return Build(mode(), x, y); })).release();
  });
}

PyObject* circular_ladder_graph_native(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kLadderSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    return run_generator<PyGraph>([&](qvx::runtime::RuntimePolicy& p) { return gen::circular_ladder_graph_kernel(p, n); });
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

PyMethodDef g_defs[] = {
    QVX_FN("circular_ladder_graph_native", &circular_ladder_graph_native,
           "circular_ladder_graph_native(n)\n--\n\nTwo n-cycles 0..n-1 and n..2n-1 joined by the rungs k-(n+k)."),
    QVX_FN("grid_2d_graph_simple", &grid_2d_graph_simple,
           "grid_2d_graph_simple(m, n)\n--\n\nThe m by n grid on the tuples (i, j)."),
    QVX_FN("hexagonal_lattice_graph_simple", (&lattice_entry<kHexSig, &gen::hexagonal_lattice_store, &hexagonal_pos>),
           "hexagonal_lattice_graph_simple(m, n, with_positions=False)\n--\n\n"
           "The hexagonal lattice of m rows and n columns of hexagons on tuple nodes."),
    QVX_FN("triangular_lattice_graph_simple", (&lattice_entry<kTriSig, &gen::triangular_lattice_store, &triangular_pos>),
           "triangular_lattice_graph_simple(m, n, with_positions=False)\n--\n\n"
           "The triangular lattice of m rows and n columns of triangles on tuple nodes."),
    QVX_FN("grid_graph_native", &grid_graph_native,
           "grid_graph_native(dimensions, periodic)\n--\n\nThe n-dimensional grid, each dimension a path or a cycle."),
    QVX_FN("kneser_graph_native", &kneser_graph_native,
           "kneser_graph_native(n, k)\n--\n\nThe k-subsets of range(n) as tuples, disjoint ones adjacent."),
    QVX_FN("caveman_graph_native", (&int_range_entry<kCavemanSig, &gen::caveman_store>),
           "caveman_graph_native(l, k)\n--\n\nl cliques of k nodes each."),
    QVX_FN("full_rary_tree_native", (&int_range_entry<kRarySig, &gen::full_rary_tree_store>),
           "full_rary_tree_native(r, n)\n--\n\nThe full r-ary tree on n nodes, numbered breadth first."),
};
#undef QVX_FN

const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
