// The named graphs as module functions: parameters converted in order, the kernel run without the
// interpreter lock, its refusal raised as RodozezUError with the kernel's text, and the store
// converted into a new strict `Graph` with an empty decision log.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "generators/named/named_graphs.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace named = qvx::gen::named;
using named::U64;
using qvx_classes::Graph;

// `kernel(str_names)` builds the store; a kernel that takes the flag sets it when its names are str
// keys, which are their objects' keys: such a store is wrapped without reading its names
// (py_graph_from_native tests each one).
template <class Kernel>
PyObject* graph_of(Kernel&& kernel) {
  // Filled while the lock is released and converted once it is held again, so it has to outlive
  // the inner block.
  std::optional<Graph> store;
  // Stays false unless the kernel sets it, so a kernel without the flag takes the conversion that
  // tests the names.
  bool str_names = false;
  {
    // The kernel may use native data only, which is why the entries convert their arguments before
    // calling graph_of.
    py::ReleaseGil release;
    store.emplace(kernel(&str_names));
  }
  // Only a kernel that vouches for its names may skip the test: setting the flag for a store with
  // names such as "3" that should appear as ints would leave them as str.
  if (str_names) return py_graph_from_decoded_store(std::move(*store), ResultLedger::Fresh).release();
  return py_graph_from_native(std::move(*store)).release();
}

// Kernel(args..., str_names) where the kernel takes the flag, else Kernel(args...).
template <auto Kernel, class... Args>
Graph run_kernel(bool* str_names, const Args&... args) {
  // The kernel's own parameter list decides: if it can be called with a trailing bool*, it gets
  // the flag. if constexpr drops the other call, which would not compile for that kernel.
  if constexpr (std::is_invocable_v<decltype(Kernel), const Args&..., bool*>)
    return Kernel(args..., str_names);
  else
    return Kernel(args...);
}

// Copies the items into native integers, so the result can be read without the lock. A bad item is
// reported under the name of the whole parameter, and an empty sequence gives an empty vector.
std::vector<U64> u64_items(PyObject* o, const char* name) {
  std::vector<U64> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_u64(item.get(), name));
  return out;
}

template <const py::Signature& Sig, auto Kernel>
PyObject* one_int(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Sig supplies both the binding rules and the name used in conversion errors, so the two cannot
  // drift apart.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const U64 x = py::arg_u64(a[0], Sig.param_name(0));
    // Capturing by reference is sound because graph_of runs the callback before it returns, while
    // x is still in scope.
    return graph_of([&](bool* str_names) { return run_kernel<Kernel>(str_names, x); });
  });
}

template <const py::Signature& Sig, auto Kernel>
PyObject* two_ints(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The two conversions are separate statements to fix their order: if both arguments are bad, the
  // first one is reported. Inside a single call the order would be unspecified.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const U64 x = py::arg_u64(a[0], Sig.param_name(0));
    const U64 y = py::arg_u64(a[1], Sig.param_name(1));
    return graph_of([&](bool* str_names) { return run_kernel<Kernel>(str_names, x, y); });
  });
}

template <const py::Signature& Sig, auto Kernel>
PyObject* int_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(Sig, args, nargs, kwnames, a);
    // This vector owns the numbers the span below points into, so it must live until the kernel
    // has finished.
    const std::vector<U64> items = u64_items(a[0], Sig.param_name(0));
    return graph_of([&](bool* str_names) { return run_kernel<Kernel>(str_names, std::span<const U64>(items)); });
  });
}

// The only signature here with an optional parameter, which is why sudoku_graph does not go
// through one_int.
const py::Signature kSudokuSig("sudoku_graph", {{"n", false}});

PyObject* sudoku_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kSudokuSig, args, nargs, kwnames, a);
    // An omitted n is a null slot, so it is tested before the conversion. The default 3 gives the
    // usual 9 by 9 board with 81 cells.
    const U64 n = a[0] == nullptr ? 3 : py::arg_u64(a[0], "n");
    // The flag is ignored, so it stays false and the names are tested during the conversion.
    return graph_of([&](bool*) { return named::sudoku_graph_kernel(n); });
  });
}

const py::Signature kCirculantSig("circulant_graph", {{"n", true}, {"offsets", true}});

// Written out because it mixes an integer with a list, a shape none of the entry templates covers.
PyObject* circulant_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCirculantSig, args, nargs, kwnames, a);
    const U64 n = py::arg_u64(a[0], "n");
    // n has been converted by now, so an error in n is raised before the offsets are iterated.
    const std::vector<U64> offsets = u64_items(a[1], "offsets");
    // Both values are locals of the enclosing call and outlive the kernel run, which happens
    // inside graph_of.
    return graph_of([&](bool*) { return named::circulant_graph_kernel(n, offsets); });
  });
}

// The signatures are named objects and not temporaries because the entry templates take them by
// reference as template arguments, which requires static storage.
#define QVX_SIG1(var, fn, p) const py::Signature var(fn, {{p, true}})
#define QVX_SIG2(var, fn, p, q) const py::Signature var(fn, {{p, true}, {q, true}})
// One parameter does not mean one integer: dim is a list of side lengths, so this signature is
// paired with int_list in the table.
QVX_SIG1(kGridSig, "grid_graph", "dim");
QVX_SIG2(kGrid2dSig, "grid_2d_graph", "m", "n");
QVX_SIG1(kLadderSig, "ladder_graph", "n");
QVX_SIG1(kCircularLadderSig, "circular_ladder_graph", "n");
QVX_SIG1(kHypercubeSig, "hypercube_graph", "n");
QVX_SIG2(kBalancedTreeSig, "balanced_tree", "r", "h");
QVX_SIG1(kBinomialTreeSig, "binomial_tree", "n");
// two_ints passes its values by position, so the order written here must be the kernel's own. This
// one takes r before n, while turan_graph takes n before r; swapping them would still compile, as
// both are U64.
QVX_SIG2(kFullRaryTreeSig, "full_rary_tree", "r", "n");
QVX_SIG1(kDgmSig, "dorogovtsev_goltsev_mendes_graph", "n");
QVX_SIG2(kBarbellSig, "barbell_graph", "n1", "n2");
QVX_SIG2(kLollipopSig, "lollipop_graph", "m", "n");
QVX_SIG2(kTadpoleSig, "tadpole_graph", "m", "n");
QVX_SIG2(kWindmillSig, "windmill_graph", "k", "n");
QVX_SIG2(kRingOfCliquesSig, "ring_of_cliques", "num_cliques", "clique_size");
QVX_SIG1(kWheelSig, "wheel_graph", "n");
QVX_SIG2(kTuranSig, "turan_graph", "n", "r");
QVX_SIG2(kCompleteBipartiteSig, "complete_bipartite_graph", "n1", "n2");
// Like grid_graph, one parameter holding a list, here the block sizes.
QVX_SIG1(kCompleteMultipartiteSig, "complete_multipartite_graph", "block_sizes");
QVX_SIG1(kPaleySig, "paley_graph", "q");
QVX_SIG2(kKneserSig, "kneser_graph", "n", "k");
QVX_SIG2(kGeneralizedPetersenSig, "generalized_petersen_graph", "n", "k");
QVX_SIG1(kChordalCycleSig, "chordal_cycle_graph", "n");
#undef QVX_SIG1
#undef QVX_SIG2

// The flags must match the entry functions' parameters: an argument array, its length and the
// keyword names.
#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// Each row ties a signature to a kernel, and the compiler checks only the argument types, not that
// the two belong together. The parentheses keep the comma inside the template arguments from
// splitting the macro call. The opening line of each docstring, up to the "--", is what Python
// shows as the signature, so it has to follow the parameter names and defaults above.
PyMethodDef g_defs[] = {
    QVX_FN("grid_graph", (&int_list<kGridSig, &named::grid_graph_kernel>),
           "grid_graph(dim)\n--\n\nThe grid over the side lengths dim, points named by their coordinates."),
    QVX_FN("grid_2d_graph", (&two_ints<kGrid2dSig, &named::grid_2d_graph_kernel>),
           "grid_2d_graph(m, n)\n--\n\nThe m by n grid, points named 'i,j'."),
    QVX_FN("ladder_graph", (&one_int<kLadderSig, &named::ladder_graph_kernel>),
           "ladder_graph(n)\n--\n\nTwo paths of n nodes joined by n rungs."),
    QVX_FN("circular_ladder_graph", (&one_int<kCircularLadderSig, &named::circular_ladder_graph_kernel>),
           "circular_ladder_graph(n)\n--\n\nTwo n-cycles joined by n rungs."),
    QVX_FN("hypercube_graph", (&one_int<kHypercubeSig, &named::hypercube_graph_kernel>),
           "hypercube_graph(n)\n--\n\nThe n-dimensional hypercube on 0..2^n-1."),
    QVX_FN("sudoku_graph", &sudoku_graph,
           "sudoku_graph(n=3)\n--\n\nThe cells of an n^2 by n^2 Sudoku, joined when they share a row, column or box."),
    QVX_FN("balanced_tree", (&two_ints<kBalancedTreeSig, &named::balanced_tree_kernel>),
           "balanced_tree(r, h)\n--\n\nThe r-ary tree of height h."),
    // The result takes a fresh policy (graph_of drops the store's records): the trees record their
    // edges as one batch.
    QVX_FN("binomial_tree", (&one_int<kBinomialTreeSig, &named::binomial_tree_batch_recorded>),
           "binomial_tree(n)\n--\n\nThe binomial tree of order n."),
    QVX_FN("full_rary_tree", (&two_ints<kFullRaryTreeSig, &named::full_rary_tree_batch_recorded>),
           "full_rary_tree(r, n)\n--\n\nThe r-ary tree on n nodes, filled breadth first."),
    QVX_FN("dorogovtsev_goltsev_mendes_graph", (&one_int<kDgmSig, &named::dorogovtsev_goltsev_mendes_graph_kernel>),
           "dorogovtsev_goltsev_mendes_graph(n)\n--\n\nThe Dorogovtsev-Goltsev-Mendes graph of generation n."),
    QVX_FN("barbell_graph", (&two_ints<kBarbellSig, &named::barbell_graph_kernel>),
           "barbell_graph(n1, n2)\n--\n\nTwo n1-cliques joined by a path of n2 nodes."),
    QVX_FN("lollipop_graph", (&two_ints<kLollipopSig, &named::lollipop_graph_kernel>),
           "lollipop_graph(m, n)\n--\n\nAn m-clique with a tail of n nodes."),
    QVX_FN("tadpole_graph", (&two_ints<kTadpoleSig, &named::tadpole_graph_kernel>),
           "tadpole_graph(m, n)\n--\n\nAn m-cycle with a tail of n nodes."),
    QVX_FN("windmill_graph", (&two_ints<kWindmillSig, &named::windmill_graph_kernel>),
           "windmill_graph(k, n)\n--\n\nn k-cliques sharing one hub."),
    QVX_FN("ring_of_cliques", (&two_ints<kRingOfCliquesSig, &named::ring_of_cliques_kernel>),
           "ring_of_cliques(num_cliques, clique_size)\n--\n\nCliques joined in a ring, members named 'c_j'."),
    QVX_FN("wheel_graph", (&one_int<kWheelSig, &named::wheel_graph_kernel>),
           "wheel_graph(n)\n--\n\nA hub 0 joined to every node of the cycle 1..n-1."),
    QVX_FN("turan_graph", (&two_ints<kTuranSig, &named::turan_graph_kernel>),
           "turan_graph(n, r)\n--\n\nThe complete r-partite graph on n nodes with parts as equal as possible."),
    QVX_FN("complete_bipartite_graph", (&two_ints<kCompleteBipartiteSig, &named::complete_bipartite_graph_kernel>),
           "complete_bipartite_graph(n1, n2)\n--\n\nThe complete bipartite graph K(n1, n2)."),
    QVX_FN("complete_multipartite_graph",
           (&int_list<kCompleteMultipartiteSig, &named::complete_multipartite_graph_kernel>),
           "complete_multipartite_graph(block_sizes)\n--\n\nThe complete multipartite graph of the given block sizes."),
    QVX_FN("paley_graph", (&one_int<kPaleySig, &named::paley_graph_kernel>),
           "paley_graph(q)\n--\n\nNodes 0..q-1, i < k joined when k - i is a nonzero square modulo q."),
    QVX_FN("kneser_graph", (&two_ints<kKneserSig, &named::kneser_graph_kernel>),
           "kneser_graph(n, k)\n--\n\nThe k-subsets of 0..n-1, disjoint ones joined; named by their elements."),
    QVX_FN("circulant_graph", &circulant_graph,
           "circulant_graph(n, offsets)\n--\n\nNodes 0..n-1, each joined to itself plus every offset modulo n."),
    QVX_FN("generalized_petersen_graph",
           (&two_ints<kGeneralizedPetersenSig, &named::generalized_petersen_graph_kernel>),
           "generalized_petersen_graph(n, k)\n--\n\nThe generalized Petersen graph GP(n, k)."),
    QVX_FN("chordal_cycle_graph", (&one_int<kChordalCycleSig, &named::chordal_cycle_graph_kernel>),
           "chordal_cycle_graph(n)\n--\n\nThe n-cycle with its chords of length two."),
};
#undef QVX_FN

// Comes last so that the signatures and the table are initialised before the table is registered.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
