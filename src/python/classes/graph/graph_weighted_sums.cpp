// Weighted sizes and degrees of a Graph answered natively, equal to what the package's Python layer
// computes with the interpreter's own sum() over the live attribute dicts: the same value to the last
// bit and the same type, or None when that cannot be guaranteed (the Python layer then sums itself).
//
// The store holds the weights; after the watch is drained, the edges whose live dicts may hold
// weights the store lacks are the marked edge positions (the escape scope). The size methods read
// those edges' live values in place, at the point of the walk where the stored value would have been
// used; the values methods refuse while anything is dirty. The two list methods never refuse: they
// read every value where the Python layer would (the live dict when there is one), sum plain numbers
// by the interpreter's rule and hand anything else to the interpreter's own sum().

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/graph_weighted_sums.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::graph_methods {

namespace {

using qvx::runtime::MixedSum;
using qvx::runtime::SumRule;
using qvx::runtime::SumValue;
using qvx_classes::AcceptedWeights;
using qvx_classes::TermColumn;
using qvx_classes::WeightedRowWalk;
using namespace weighted_reads;

using EntryRead = ValueRead;

// `stored`: the stored terms when the caller read them in one pass (refused cells are the values
// no native sum takes), else null.
EntryRead read_entry(const PyGraph& s, std::size_t pos, const WeightName& w, const TermColumn* stored) {
  if (py::Ref d = s.edge_dicts.get(pos)) return read_live_value(d.get(), w);
  if (stored != nullptr) {
    if (std::optional<SumValue> t = stored->at(pos)) return {t, {}};
  }
  const qvx::runtime::CgseValue* value = stored_map(s, pos).get(w.text);
  if (value == nullptr) return {SumValue::of_int(1), {}};
  if (value->is_int()) return {SumValue::of_int(value->as_int()), {}};
  if (value->is_float()) return {SumValue::of_float(value->as_float()), {}};
  return {std::nullopt, cgse_value_to_py(*value)};
}

// The weighted degree of the node in `slot` as the interpreter gives it: sum() of its row's values,
// then `+` of its self-loop's value. While the values are plain numbers the interpreter's rule runs
// natively; at the first value it cannot take (or a sum it refuses), the values read so far become
// objects again and the interpreter's own sum runs. Every value is read once. `terms` is scratch.
py::Ref degree_object(const PyGraph& s, const WeightedRowWalk& walk, std::uint64_t slot, const WeightName& w,
                      const TermColumn* stored, PyObject* sum_fn, std::vector<SumValue>& terms) {
  terms.clear();
  std::optional<std::size_t> self_index;
  py::Ref stopped;  // the value the native sum could not take
  walk.each_entry(slot, [&](std::uint64_t t, std::size_t pos) {
    EntryRead e = read_entry(s, pos, w, stored);
    if (t == slot) self_index = terms.size();
    if (!e.term) {
      stopped = std::move(e.object);
      return false;
    }
    terms.push_back(*e.term);
    return true;
  });
  if (!stopped) {
    MixedSum sum(interpreter_sum_rule());
    bool ok = true;
    for (const SumValue& t : terms) ok = ok && sum.add(t);
    if (ok) {
      const SumValue total = sum.result();
      if (!self_index) return sum_value_to_py(total);
      if (std::optional<SumValue> with = qvx::runtime::python_add(total, terms[*self_index]))
        return sum_value_to_py(*with);
    }
  }
  const std::size_t n = s.inner.adj_indices()[slot].size();
  py::Ref values = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  py::Ref self_loop;
  std::size_t i = 0;
  const auto put = [&](py::Ref v) {
    if (self_index == i) self_loop = v;
    PyList_SET_ITEM(values.get(), static_cast<Py_ssize_t>(i++), v.release());
  };
  for (const SumValue& t : terms) put(sum_value_to_py(t));
  if (stopped) {
    put(std::move(stopped));
    std::size_t k = 0;
    walk.each_entry(slot, [&](std::uint64_t t, std::size_t pos) {
      if (k++ < i) return true;  // read above
      if (t == slot) self_index = i;
      put(edge_value_object(s, pos, w));
      return true;
    });
  }
  py::Ref total = py::checked(PyObject_CallOneArg(sum_fn, values.get()));
  if (self_loop) total = py::checked(PyNumber_Add(total.get(), self_loop.get()));
  return total;
}

// Every live node's degree from the stored weights, or none.
std::optional<std::vector<SumValue>> stored_degrees(PyGraph& s, std::string_view attr, AcceptedWeights accept) {
  return stored_kernel_values(s, attr, accept, [&](const TermColumn& column, auto&& sink) {
    return qvx_classes::for_each_weighted_degree(s.inner, interpreter_sum_rule(), column, sink);
  });
}

PyObject* values_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        const py::Signature& sig, AcceptedWeights accept) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view attr = py::arg_str(a[0], "weight");
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      std::optional<std::vector<SumValue>> degrees = stored_degrees(s, attr, accept);
      if (!degrees) Py_RETURN_NONE;
      return values_list(*degrees);
    });
  });
}

}  // namespace

QVX_GRAPH_FASTCALL(weighted_size_fast) {
  return weighted_reads::weighted_size_method<PyGraph, false>(self, args, nargs, kwnames);
}

QVX_GRAPH_FASTCALL(weighted_size_fast_float) {
  return weighted_reads::weighted_size_method<PyGraph, true>(self, args, nargs, kwnames);
}

const py::Signature kProbeNoLookupSig("Graph._probe_size_no_lookup", {{"_weight", true}});
QVX_GRAPH_FASTCALL(probe_size_no_lookup) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kProbeNoLookupSig, args, nargs, kwnames, a);
    py::arg_str(a[0], "_weight");
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      if (!mirror_clean(s)) Py_RETURN_NONE;
      return py::checked(PyFloat_FromDouble(qvx_classes::probe_size_no_lookup(s.inner))).release();
    });
  });
}

const py::Signature kProbeNoCompensationSig("Graph._probe_size_no_compensation", {{"weight", true}});
QVX_GRAPH_FASTCALL(probe_size_no_compensation) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kProbeNoCompensationSig, args, nargs, kwnames, a);
    std::string_view attr = py::arg_str(a[0], "weight");
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      if (!mirror_clean(s)) Py_RETURN_NONE;
      std::optional<double> v = qvx_classes::probe_size_no_compensation(s.inner, attr);
      if (!v) Py_RETURN_NONE;
      return py::checked(PyFloat_FromDouble(*v)).release();
    });
  });
}

const py::Signature kIntValuesSig("Graph._native_weighted_degree_int_values", {{"weight", true}});
QVX_GRAPH_FASTCALL(native_weighted_degree_int_values) {
  return values_method(self, args, nargs, kwnames, kIntValuesSig, AcceptedWeights::Ints);
}

const py::Signature kFloatValuesSig("Graph._native_weighted_degree_float_values", {{"weight", true}});
QVX_GRAPH_FASTCALL(native_weighted_degree_float_values) {
  return values_method(self, args, nargs, kwnames, kFloatValuesSig, AcceptedWeights::Floats);
}

const py::Signature kMixedValuesSig("Graph._native_weighted_degree_mixed_values", {{"weight", true}});
QVX_GRAPH_FASTCALL(native_weighted_degree_mixed_values) {
  return values_method(self, args, nargs, kwnames, kMixedValuesSig, AcceptedWeights::Numbers);
}

const py::Signature kWeightedDegreeSig("Graph._native_weighted_degree", {{"weight", true}});
QVX_GRAPH_FASTCALL(native_weighted_degree) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kWeightedDegreeSig, args, nargs, kwnames, a);
    const WeightName w = weight_name(a[0], "weight");
    py::Ref sum_fn = builtin_sum();
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      py::Ref objs = s.node_objects_tuple();
      const WeightedRowWalk walk(s.inner);
      const qvx_classes::NodeTable& nodes = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(PyTuple_GET_SIZE(objs.get())));
      // Every stored term in one pass: the rows then read a flat array, not a map per entry.
      const std::optional<TermColumn> stored =
          TermColumn::read_stored(s.inner, w.text, AcceptedWeights::Numbers, [](std::size_t) { return true; });
      std::vector<SumValue> scratch;
      Py_ssize_t i = 0;
      for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
        if (!nodes.is_live(slot)) continue;
        if (i >= PyTuple_GET_SIZE(objs.get())) qvx::internal_failure("index out of bounds");
        py::Ref total = degree_object(s, walk, slot, w, &*stored, sum_fn.get(), scratch);
        PyList_SET_ITEM(out.get(), i, pair_of(PyTuple_GET_ITEM(objs.get(), i), total.get()));
        ++i;
      }
      if (i != PyTuple_GET_SIZE(objs.get())) qvx::internal_failure("index out of bounds");
      return out.release();
    });
  });
}

const py::Signature kWeightedDegreeSubsetSig("Graph._native_weighted_degree_subset",
                                             {{"nbunch", true}, {"weight", true}});
QVX_GRAPH_FASTCALL(native_weighted_degree_subset) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kWeightedDegreeSubsetSig, args, nargs, kwnames, a);
    const WeightName w = weight_name(a[1], "weight");
    // Read before the borrow: iterating the bunch may run the caller's own code.
    const std::vector<BunchItem> items = bunch_items(a[0]);
    py::Ref sum_fn = builtin_sum();
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      s.drain_edge_attr_watch();
      const std::vector<std::pair<PyObject*, std::uint64_t>> kept = kept_slots(s, items);
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.size())));
      const WeightedRowWalk walk(s.inner);
      std::vector<SumValue> scratch;
      for (std::size_t k = 0; k < kept.size(); ++k) {
        py::Ref total = degree_object(s, walk, kept[k].second, w, nullptr, sum_fn.get(), scratch);
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), pair_of(kept[k].first, total.get()));
      }
      return out.release();
    });
  });
}

}  // namespace qvx::python::graph_methods
