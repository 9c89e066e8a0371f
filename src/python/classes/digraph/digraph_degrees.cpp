// Degrees of a DiGraph answered natively in one call: unweighted counts straight from the row
// lengths, and weighted degrees and sizes equal to what the package's Python layer computes with
// the interpreter's own sum() over the live attribute dicts, in value and type. The store walk sums
// the stored weights by the interpreter's rule without a Python object per edge; the exact path,
// taken only when the store cannot answer for certain, builds each group's list and calls sum().

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_weighted_sums.hpp"
#include "python/classes/common/degree_subsets.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python::digraph_methods {

namespace {

using namespace weighted_reads;
using qvx_classes::DegreeSides;
using qvx_classes::DirectedWalks;
using qvx_classes::WeightedRowWalk;

// The fields are {out, in}. A self-loop sits both in its node's successor row and in its
// predecessor row, so kTotal counts it twice, while kOut and kIn each count it once.
constexpr DegreeSides kTotal{true, true};
constexpr DegreeSides kOut{true, false};
constexpr DegreeSides kIn{false, true};

// Gives a new reference, which the callers pass straight to PyList_SET_ITEM or Ref::steal; both
// take it over, so no caller releases it.
PyObject* count_object(std::uint64_t n) { return py::checked(PyLong_FromUnsignedLongLong(n)).release(); }

// Takes a dense position (the n-th live node), not a slot; the two differ once the node table has
// holes. A node with 2 successors and 3 predecessors gives 5 for kTotal, 2 for kOut and 3 for kIn.
std::uint64_t side_degree_at(const PyDiGraph& s, std::uint64_t dense, DegreeSides sides) {
  std::uint64_t d = 0;
  if (sides.out) d += s.inner.out_degree_at(dense);
  if (sides.in) d += s.inner.in_degree_at(dense);
  return d;
}

// ---- unweighted ----

PyObject* single_degree(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, DegreeSides sides) {
  // Works from the slot that the lookup gives and reads the row lengths directly, because
  // side_degree_at expects a dense position and could answer for another node when slots have been
  // freed.
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      // No hashability test: an object naming no node, hashable or not, has degree 0.
      const std::optional<std::uint64_t> slot = s.slot_of(node_key_to_string(a[0]));
      if (!slot) return count_object(0);
      std::uint64_t d = 0;
      if (sides.out) d += s.inner.succ_rows().row(*slot).size();
      if (sides.in) d += s.inner.pred_rows().row(*slot).size();
      return count_object(d);
    });
  });
}

// The node-object tuple and the dense positions follow the same node order, so index i names both
// the node and its degree. The list is sized from the tuple and filled in that one pass.
PyObject* degree_pairs(PyObject* self, DegreeSides sides) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      py::Ref out = py::checked(PyList_New(n));
      for (Py_ssize_t i = 0; i < n; ++i) {
        // `d` keeps the count alive while the pair is built and drops its own reference at the end
        // of the iteration; the pair itself goes to the list, which takes it over.
        py::Ref d = py::Ref::steal(count_object(side_degree_at(s, static_cast<std::uint64_t>(i), sides)));
        PyList_SET_ITEM(out.get(), i, pair_of(PyTuple_GET_ITEM(objs.get(), i), d.get()));
      }
      return out.release();
    });
  });
}

// The same numbers in the same order as degree_pairs, without node objects: the caller has to
// match entry i with the i-th node itself.
PyObject* degree_counts(PyObject* self, DegreeSides sides) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      const std::uint64_t n = s.inner.node_count();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
      for (std::uint64_t i = 0; i < n; ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), count_object(side_degree_at(s, i, sides)));
      return out.release();
    });
  });
}

// Reading the bunch is left to degree_pairs_subset; the callback only turns each dense position it
// reports into a count, so this and the whole-graph forms share one definition of a degree.
PyObject* subset_degrees(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, DegreeSides sides) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      return degree_pairs_subset(s, a[0], [&](std::uint64_t idx) { return side_degree_at(s, idx, sides); });
    });
  });
}

// ---- weighted ----

// The degree of the node in `slot` from the stored weights `accept` takes, or none.
std::optional<SumValue> stored_degree(const PyDiGraph& s, const DirectedWalks& walks, std::uint64_t slot,
                                      DegreeSides sides, std::string_view attr, AcceptedWeights accept) {
  // One term function serves both sides, since successor and predecessor entries alike lead to an
  // edge-store position and the weight is read from the map stored there.
  const auto term_at = [&](std::size_t pos) {
    return qvx_classes::stored_weight_term(stored_map(s, pos), attr, accept);
  };
  std::optional<SumValue> d =
      qvx_classes::directed_weighted_degree(walks, slot, sides, interpreter_sum_rule(), term_at, term_at);
  // A sum that fits_i64 refuses is given up even though every weight was accepted. The caller then
  // turns to exact_degree, where Python integers have no upper bound.
  if (d && !fits_i64(*d)) return std::nullopt;
  return d;
}

// Every live node's degree over `sides` by a store kernel, or none when it declines.
std::optional<std::vector<SumValue>> store_kernel(PyDiGraph& s, std::string_view attr, DegreeSides sides,
                                                  AcceptedWeights accept) {
  // An empty optional means that the kernel declined, not that there are no nodes. cascade_values
  // answers it with the exact path, store_kernel_method with None.
  return stored_kernel_values(s, attr, accept, [&](const TermColumn& column, auto&& sink) {
    return qvx_classes::for_each_directed_weighted_degree(s.inner, sides, interpreter_sum_rule(), column, sink);
  });
}

// sum() of the values of one group of the node in `slot`, as the Python layer meets them.
py::Ref exact_group(const PyDiGraph& s, const WeightedRowWalk& walk, std::uint64_t slot, const WeightName& w,
                    PyObject* sum_fn) {
  // The list is sized by the row length and filled through PyList_SET_ITEM, which checks no
  // bounds. The walk therefore has to visit exactly row_length entries: one fewer would leave a
  // null cell for sum() to meet, one more would write past the end.
  py::Ref values = py::checked(PyList_New(static_cast<Py_ssize_t>(walk.row_length(slot))));
  Py_ssize_t i = 0;
  walk.each_entry(slot, [&](std::uint64_t, std::size_t pos) {
    PyList_SET_ITEM(values.get(), i++, edge_value_object(s, pos, w).release());
    return true;
  });
  return py::checked(PyObject_CallOneArg(sum_fn, values.get()));
}

// The degree of the node in `slot` by the interpreter's own sum(): the out sum `+` the in sum.
py::Ref exact_degree(const PyDiGraph& s, const DirectedWalks& walks, std::uint64_t slot, DegreeSides sides,
                     const WeightName& w, PyObject* sum_fn) {
  // The two sides are summed apart and then added, because float addition depends on grouping.
  // With out weights [1.0] and in weights [1e16, -1e16] this gives 1.0 + 0.0 = 1.0, whereas plain
  // left-to-right addition over one joined list would lose the 1.0 and end at 0.0.
  py::Ref out, in;
  if (sides.out) out = exact_group(s, walks.out, slot, w, sum_fn);
  if (sides.in) in = exact_group(s, walks.in, slot, w, sum_fn);
  // The general `+` of the interpreter is used, so weights of any type that defines addition work
  // here, and an exception raised by that addition reaches the caller.
  if (out && in) return py::checked(PyNumber_Add(out.get(), in.get()));
  if (out) return out;
  if (in) return in;
  // With neither side asked for, sum() of an empty list gives the integer 0, the same start value
  // that the other groups build on.
  py::Ref empty = py::checked(PyList_New(0));
  return py::checked(PyObject_CallOneArg(sum_fn, empty.get()));
}

// The exact path over every live node, in node order: a new list.
PyObject* exact_values(const PyDiGraph& s, DegreeSides sides, const WeightName& w) {
  py::Ref sum_fn = builtin_sum();
  const DirectedWalks walks(s.inner);
  const qvx_classes::NodeTable& nodes = s.inner.node_table();
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(s.inner.node_count())));
  Py_ssize_t i = 0;
  // Live slots in ascending order are the node order. With slots 0 to 3 and slot 1 freed, slots 0,
  // 2 and 3 fill list cells 0, 1 and 2, hence the separate cursor `i`.
  for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
    if (!nodes.is_live(slot)) continue;
    // The list was sized from node_count() before the walk and PyList_SET_ITEM does not check its
    // index, so the cursor is tested before each write.
    if (i >= PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
    PyList_SET_ITEM(out.get(), i++, exact_degree(s, walks, slot, sides, w, sum_fn.get()).release());
  }
  // A cursor that stops short would mean null cells at the end of the list, which must not reach
  // Python code.
  if (i != PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
  return out.release();
}

// The cascade: the store walk, else the exact path. The mixed kernel takes every weight the integer
// and the float kernels take and gives the same values for them, so it alone stands for the three.
PyObject* cascade_values(PyDiGraph& s, DegreeSides sides, const WeightName& w) {
  // The kernel answers for every node or for none, so a result never mixes stored sums with exact
  // ones.
  if (std::optional<std::vector<SumValue>> v = store_kernel(s, w.text, sides, AcceptedWeights::Numbers))
    return values_list(*v);
  return exact_values(s, sides, w);
}

PyObject* cascade_method(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, DegreeSides sides) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The weight name is settled before the graph is borrowed, so an argument that cannot be used
    // raises without a borrow having been taken.
    const WeightName w = weight_name(a[0], "weight");
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) { return cascade_values(s, sides, w); });
  });
}

// (weight, inc_out, inc_in) of the kernel methods.
struct KernelArgs {
  // The name is kept as an owned member and moved out of kernel_args, so it lasts for the whole
  // call that uses the struct.
  WeightName w;
  DegreeSides sides;
};

KernelArgs kernel_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<3> a;
  py::bind(sig, args, nargs, kwnames, a);
  WeightName w = weight_name(a[0], "weight");
  const bool out = py::arg_bool(a[1], "inc_out");
  const bool in = py::arg_bool(a[2], "inc_in");
  // Both members are plain bools, so swapping them would compile and silently exchange in and out.
  // All four combinations are allowed, including neither side.
  return {std::move(w), DegreeSides{out, in}};
}

PyObject* store_kernel_method(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames, AcceptedWeights accept) {
  return py::guarded_object([&] {
    const KernelArgs k = kernel_args(sig, args, nargs, kwnames);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) -> PyObject* {
      std::optional<std::vector<SumValue>> v = store_kernel(s, k.w.text, k.sides, accept);
      // None tells the Python caller that this kernel cannot answer for the graph's weights. It is
      // kept apart from an empty list, which is the proper answer for a graph without nodes.
      if (!v) Py_RETURN_NONE;
      return values_list(*v);
    });
  });
}

// The weighted degrees of the nodes of nbunch, (element, degree) in nbunch order: the store walk
// over all kept elements when the mirror is clean and every weight met is a plain number, else the
// exact path for all of them. nbunch is read once, before the borrow.
PyObject* weighted_subset(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, DegreeSides sides) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weight_name(a[1], "weight");
    // Iterating nbunch can run arbitrary Python code, which might call methods of this same graph.
    // Reading it to the end here keeps that code outside the borrow.
    const std::vector<BunchItem> items = bunch_items(a[0]);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      const std::vector<std::pair<PyObject*, std::uint64_t>> kept = kept_slots(s, items);
      const DirectedWalks walks(s.inner);
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.size())));
      bool stored = mirror_clean(s);
      // The stored sums are collected first and the list is touched only when all of them exist.
      // With five kept elements and a third one whose weight is text, `values` ends with two
      // entries, 2 differs from 5, and all five go to the exact path. An empty bunch compares 0
      // with 0 and returns the empty list.
      if (stored) {
        std::vector<SumValue> values;
        values.reserve(kept.size());
        for (const auto& [item, slot] : kept) {
          std::optional<SumValue> d = stored_degree(s, walks, slot, sides, w.text, AcceptedWeights::Numbers);
          // One refusal settles the matter for the whole bunch, so the remaining elements are not
          // summed from the store.
          if (!d) break;
          values.push_back(*d);
        }
        stored = values.size() == kept.size();
        for (std::size_t k = 0; stored && k < kept.size(); ++k) {
          py::Ref v = sum_value_to_py(values[k]);
          PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), pair_of(kept[k].first, v.get()));
        }
      }
      if (!stored) {
        py::Ref sum_fn = builtin_sum();
        for (std::size_t k = 0; k < kept.size(); ++k) {
          py::Ref v = exact_degree(s, walks, kept[k].second, sides, w, sum_fn.get());
          PyObject* pair = pair_of(kept[k].first, v.get());
          // Python code run by sum() may have looked at the list: set each cell once.
          PyObject* old = PyList_GET_ITEM(out.get(), static_cast<Py_ssize_t>(k));
          // PyList_SET_ITEM overwrites a cell without releasing what it held. The old pointer is
          // therefore read beforehand and released only after the new pair is in place, so that a
          // destructor run by the release finds a valid list.
          PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), pair);
          Py_XDECREF(old);
        }
      }
      return out.release();
    });
  });
}

}  // namespace

// ---- degrees ----

const py::Signature kInDegreeSig("DiGraph._native_in_degree", {{"n", true}});
QVX_DIGRAPH_FASTCALL(native_in_degree) { return single_degree(kInDegreeSig, self, args, nargs, kwnames, kIn); }
const py::Signature kOutDegreeSig("DiGraph._native_out_degree", {{"n", true}});
QVX_DIGRAPH_FASTCALL(native_out_degree) { return single_degree(kOutDegreeSig, self, args, nargs, kwnames, kOut); }

// The four methods below answer for all nodes in node order; only the pair forms also fetch the
// node objects.
QVX_DIGRAPH_NOARGS(native_in_degree_pairs) { return degree_pairs(self, kIn); }
QVX_DIGRAPH_NOARGS(native_out_degree_pairs) { return degree_pairs(self, kOut); }
QVX_DIGRAPH_NOARGS(native_in_degree_counts) { return degree_counts(self, kIn); }
QVX_DIGRAPH_NOARGS(native_out_degree_counts) { return degree_counts(self, kOut); }

const py::Signature kDegreePairsSubsetSig("DiGraph._native_degree_pairs_subset", {{"nbunch", true}});
QVX_DIGRAPH_FASTCALL(native_degree_pairs_subset) {
  return subset_degrees(kDegreePairsSubsetSig, self, args, nargs, kwnames, kTotal);
}
const py::Signature kInDegreePairsSubsetSig("DiGraph._native_in_degree_pairs_subset", {{"nbunch", true}});
QVX_DIGRAPH_FASTCALL(native_in_degree_pairs_subset) {
  return subset_degrees(kInDegreePairsSubsetSig, self, args, nargs, kwnames, kIn);
}
const py::Signature kOutDegreePairsSubsetSig("DiGraph._native_out_degree_pairs_subset", {{"nbunch", true}});
QVX_DIGRAPH_FASTCALL(native_out_degree_pairs_subset) {
  return subset_degrees(kOutDegreePairsSubsetSig, self, args, nargs, kwnames, kOut);
}

// Counts distinct neighbours over both rows, plus 2 for a self-loop. With arcs a->b, b->a, a->c
// and a->a, node a has successors b, c, a and predecessors b, a: b is counted once, c once, and
// the loop adds 2, which makes 4.
QVX_DIGRAPH_NOARGS(native_undirected_degree_counts) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      const qvx_classes::NodeTable& nodes = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(s.inner.node_count())));
      // seen[t] == slot once t was counted for slot: one stamp array instead of a set per node.
      std::vector<std::uint64_t> seen(nodes.slot_count(), ~std::uint64_t{0});
      Py_ssize_t i = 0;
      for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
        if (!nodes.is_live(slot)) continue;
        std::uint64_t count = 0;
        bool self_loop = false;
        for (const qvx_classes::Row* row : {&s.inner.succ_rows().row(slot), &s.inner.pred_rows().row(slot)}) {
          for (std::uint64_t t : *row) {
            // A loop shows up in both rows of its node, so it is only flagged here and added once
            // after both rows are read.
            if (t == slot) {
              self_loop = true;
            } else if (seen[t] != slot) {
              seen[t] = slot;
              ++count;
            }
          }
        }
        // The list was sized by the live node count, so the cursor has to stay below that length
        // for the unchecked write that follows.
        if (i >= PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
        PyList_SET_ITEM(out.get(), i++, count_object(count + (self_loop ? 2 : 0)));
      }
      if (i != PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
      return out.release();
    });
  });
}

const py::Signature kWeightedDegreeSig("DiGraph._native_weighted_degree", {{"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_degree) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kWeightedDegreeSig, args, nargs, kwnames, a);
    const WeightName w = weight_name(a[0], "weight");
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      // The values come without node objects, from the store or from the exact path; both deliver
      // them in node order, which is what lets them be paired by index below.
      py::Ref values = py::Ref::steal(cascade_values(s, kTotal, w));
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      // Both sequences are read below with unchecked macros, so unequal lengths have to stop the
      // call here.
      if (PyList_GET_SIZE(values.get()) != n) qvx::internal_failure("index out of bounds");
      py::Ref out = py::checked(PyList_New(n));
      for (Py_ssize_t i = 0; i < n; ++i)
        PyList_SET_ITEM(out.get(), i, pair_of(PyTuple_GET_ITEM(objs.get(), i), PyList_GET_ITEM(values.get(), i)));
      return out.release();
    });
  });
}

// These three return bare values in node order and differ only in the sides summed; each tries the
// store before the exact path.
const py::Signature kWeightedDegreeValuesSig("DiGraph._native_weighted_degree_values", {{"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_degree_values) {
  return cascade_method(kWeightedDegreeValuesSig, self, args, nargs, kwnames, kTotal);
}
const py::Signature kWeightedOutValuesSig("DiGraph._native_weighted_out_degree_values", {{"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_values) {
  return cascade_method(kWeightedOutValuesSig, self, args, nargs, kwnames, kOut);
}
const py::Signature kWeightedInValuesSig("DiGraph._native_weighted_in_degree_values", {{"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_values) {
  return cascade_method(kWeightedInValuesSig, self, args, nargs, kwnames, kIn);
}

// Goes straight to the interpreter's sum() without asking the store, so it accepts weights that
// the kernels decline, at the price of one list per node and side.
const py::Signature kExactValuesSig("DiGraph.weighted_degree_exact_values",
                                    {{"weight", true}, {"inc_out", true}, {"inc_in", true}});
QVX_DIGRAPH_FASTCALL(weighted_degree_exact_values) {
  return py::guarded_object([&] {
    const KernelArgs k = kernel_args(kExactValuesSig, args, nargs, kwnames);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) { return exact_values(s, k.sides, k.w); });
  });
}

// The next three methods run one store kernel each and never fall back to the exact path: a weight
// outside the accepted kind makes the result None, and what to try next is up to the Python
// caller.
const py::Signature kIntStoreSig("DiGraph.weighted_degree_int_store_values",
                                 {{"weight", true}, {"inc_out", true}, {"inc_in", true}});
QVX_DIGRAPH_FASTCALL(weighted_degree_int_store_values) {
  return store_kernel_method(kIntStoreSig, self, args, nargs, kwnames, AcceptedWeights::Ints);
}
const py::Signature kFloatStoreSig("DiGraph.weighted_degree_float_store_values",
                                   {{"weight", true}, {"inc_out", true}, {"inc_in", true}});
QVX_DIGRAPH_FASTCALL(weighted_degree_float_store_values) {
  return store_kernel_method(kFloatStoreSig, self, args, nargs, kwnames, AcceptedWeights::Floats);
}
const py::Signature kMixedStoreSig("DiGraph.weighted_degree_mixed_store_values",
                                   {{"weight", true}, {"inc_out", true}, {"inc_in", true}});
QVX_DIGRAPH_FASTCALL(weighted_degree_mixed_store_values) {
  return store_kernel_method(kMixedStoreSig, self, args, nargs, kwnames, AcceptedWeights::Numbers);
}

// The order of the names matters: weighted_subset takes nbunch from the first place and the weight
// from the second.
const py::Signature kWeightedSubsetSig("DiGraph._native_weighted_degree_subset", {{"nbunch", true}, {"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_degree_subset) {
  return weighted_subset(kWeightedSubsetSig, self, args, nargs, kwnames, kTotal);
}
const py::Signature kWeightedInSubsetSig("DiGraph._native_weighted_in_degree_subset",
                                         {{"nbunch", true}, {"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_subset) {
  return weighted_subset(kWeightedInSubsetSig, self, args, nargs, kwnames, kIn);
}
const py::Signature kWeightedOutSubsetSig("DiGraph._native_weighted_out_degree_subset",
                                          {{"nbunch", true}, {"weight", true}});
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_subset) {
  return weighted_subset(kWeightedOutSubsetSig, self, args, nargs, kwnames, kOut);
}

}  // namespace qvx::python::digraph_methods
