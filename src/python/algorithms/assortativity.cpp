// Degree pairs, mixing dicts, neighbour-degree averages and assortativity coefficients. Directed
// graphs are read on their directed simple form where the function has a directed rule, else on
// their undirected simple form; the attribute readers read the live node dicts over the store. A
// multigraph's simple form comes with the number of edges each of its pairs stands for, so degrees
// count parallel edges and each parallel edge is one edge of every walk.

#include <Python.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "algorithms/structure/mixing.hpp"
#include "algorithms/structure/undirected_forms.hpp"
#include "python/algorithms/live_node_values.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

const py::Signature kDegreeXySig("node_degree_xy_rust", {{"g", true}, {"x"}, {"y"}, {"weight"}, {"nodes"}});
const py::Signature kDegreeMixingSig("degree_mixing_dict_rust", {{"g", true}});
const py::Signature kAttributeMixingSig("attribute_mixing_dict_rust", {{"g", true}, {"attribute", true}});
const py::Signature kNeighborDegreeSig("average_neighbor_degree", {{"g", true}});
const py::Signature kConnectivitySig("average_degree_connectivity", {{"g", true}});
const py::Signature kAttributeSig("attribute_assortativity_rust", {{"g", true}, {"attribute", true}});
const py::Signature kAttributeCoefficientSig("attribute_assortativity_coefficient_rust",
                                            {{"g", true}, {"attribute", true}});
const py::Signature kNumericSig("numeric_assortativity_coefficient_rust", {{"g", true}, {"attribute", true}});
const py::Signature kDegreeSig("degree_assortativity_coefficient", {{"g", true}});
const py::Signature kDegreeDirectedSig("degree_assortativity_coefficient_directed", {{"g", true}});

// A simple form and, for a multigraph, the edge count of each of its pairs (absent: one each).
template <class Store>
struct Counted {
  const Store* store = nullptr;
  std::optional<algo::PairCount> count;
  std::shared_ptr<const algo::RowCounts> laid;  // the same counts along the store's rows
  std::shared_ptr<const void> keep;             // what holds `store` for the call, unless the graph does
  const algo::PairCount* counts() const { return count ? &*count : nullptr; }
  const algo::RowCounts* laid_counts() const { return laid.get(); }
};

// The form is kept across calls per store revision: these entries read its nodes and rows alone
// (node values come from the graph's own dicts and maps, live_node_values.hpp).
Counted<qvx_classes::Graph> undirected_counted(GraphRef& g) {
  KeptUndirected k = kept_undirected_counted(g);
  Counted<qvx_classes::Graph> out;
  out.store = k.store;
  out.count = std::move(k.count);
  out.laid = std::move(k.laid);
  out.keep = std::move(k.kept);
  return out;
}

Counted<qvx_classes::DiGraph> directed_counted(GraphRef& g) {
  KeptDirected k = kept_directed_counted(g);
  Counted<qvx_classes::DiGraph> out;
  out.store = k.store;
  out.count = std::move(k.count);
  out.laid = std::move(k.laid);
  out.keep = std::move(k.kept);
  return out;
}

py::Ref py_u64(std::uint64_t v) { return py::checked(PyLong_FromUnsignedLongLong(v)); }

py::Ref u64_pair(std::uint64_t a, std::uint64_t b) {
  py::Ref x = py_u64(a), y = py_u64(b);
  return py::checked(PyTuple_Pack(2, x.get(), y.get()));
}

py::Ref text(const std::string& s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

py::Ref degree_pair_list(const std::vector<algo::DegreePair>& pairs) {
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  for (std::size_t k = 0; k < pairs.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), u64_pair(pairs[k].first, pairs[k].second).release());
  return out;
}

template <class Key, class MakeKey>
py::Ref count_dict(const std::vector<std::pair<Key, std::uint64_t>>& counts, MakeKey&& make_key) {
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  for (const auto& [key, c] : counts) {
    py::Ref k = make_key(key), v = py_u64(c);
    if (PyDict_SetItem(out.get(), k.get(), v.get()) < 0) py::throw_already_set();
  }
  return out;
}

PyObject* node_degree_xy_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kDegreeXySig, args, nargs, kwnames, a);
    const std::string x(a.has(1) ? py::arg_str(a[1], "x") : "out");
    const std::string y(a.has(2) ? py::arg_str(a[2], "y") : "in");
    const bool weighted = a.has(3) && a[3] != Py_None;
    if (weighted) (void)py::arg_str(a[3], "weight");
    const bool restricted = a.has(4) && a[4] != Py_None;
    if (restricted) (void)py::arg_sequence_items(a[4], "nodes");
    GraphRef g = extract_graph_ref(a[0]);
    // Weighted degrees and node subsets are the package's own path.
    if (weighted || restricted) Py_RETURN_NONE;
    if (g.is_directed()) {
      const auto v = directed_counted(g);
      return degree_pair_list(
                 without_gil([&] {
                   return algo::node_degree_xy_directed_kernel(*v.store, x, y, v.counts(), v.laid_counts());
                 }))
          .release();
    }
    const auto v = undirected_counted(g);
    return degree_pair_list(without_gil([&] {
             return algo::node_degree_xy_kernel(*v.store, v.counts(), v.laid_counts());
           })).release();
  });
}

PyObject* degree_mixing_dict_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDegreeMixingSig, args, nargs, kwnames);
    std::vector<std::pair<algo::DegreePair, std::uint64_t>> counts;
    if (g.is_directed()) {
      const auto v = directed_counted(g);
      counts = without_gil(
          [&] { return algo::degree_mixing_directed_kernel(*v.store, v.counts(), v.laid_counts()); });
    } else {
      const auto v = undirected_counted(g);
      counts = without_gil([&] { return algo::degree_mixing_kernel(*v.store, v.counts(), v.laid_counts()); });
    }
    return count_dict(counts, [](const algo::DegreePair& p) { return u64_pair(p.first, p.second); }).release();
  });
}

// The attribute name, then the graph.
struct AttributeArgs {
  std::string attribute;
  GraphRef g;
};
// The entries here read one node attribute and no edge attribute: the values come from the live
// dicts over the stored maps (live_node_values.hpp), so no sync has to run.
AttributeArgs live_attribute_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  std::string attribute(py::arg_str(a[1], "attribute"));
  return {std::move(attribute), extract_live_node_attr_graph_ref(a[0])};
}

PyObject* attribute_mixing_dict_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    auto [attribute, g] = live_attribute_args(kAttributeMixingSig, args, nargs, kwnames);
    const auto v = undirected_counted(g);
    const LiveTexts values = live_node_texts(g, *v.store, attribute);
    const auto counts = without_gil([&] {
      return algo::attribute_mixing_of_numbers(*v.store, values.number, values.texts.size(), v.counts(),
                                               v.laid_counts());
    });
    // One str per text, shared by every key that holds it.
    std::vector<py::Ref> shown(values.texts.size());
    return count_dict(counts, [&](const algo::DegreePair& p) {
             for (std::uint64_t t : {p.first, p.second})
               if (!shown[t]) shown[t] = text(values.texts[t]);
             return py::checked(PyTuple_Pack(2, shown[p.first].get(), shown[p.second].get()));
           }).release();
  });
}

std::atomic<bool> own_rows_neighbor_degree{true};

// A DiGraph's, MultiGraph's or MultiDiGraph's averages read from its own rows and kept for the
// store's revision, unless its undirected form is kept (its compact rows then serve as fast); none
// for a Graph and where the rows decline.
template <class Store>
std::shared_ptr<const std::vector<double>> neighbor_degrees_of_own_rows(GraphRef& g, const Store& store) {
  if (algo::undirected_form_kept(store)) return nullptr;
  algo::NeighbourDegreesKeptAsk asked = algo::ask_kept_neighbour_degrees(store);
  if (asked.found) return asked.found;
  std::optional<std::vector<double>> r;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    // Reverse arcs joined by the keys shown where some shown key is not its internal one.
    const std::optional<algo::JoinedDegrees> shown = shown_joined_degrees(g);
    r = without_gil([&] {
      return shown ? algo::average_neighbor_degree_own_rows(store, *shown)
                   : algo::average_neighbor_degree_own_rows(store);
    });
  } else {
    r = without_gil([&] { return algo::average_neighbor_degree_own_rows(store); });
  }
  if (!r) return nullptr;
  auto values = std::make_shared<const std::vector<double>>(std::move(*r));
  algo::keep_neighbour_degrees(std::move(asked), values);
  return values;
}

std::shared_ptr<const std::vector<double>> neighbor_degrees_of_own_rows(GraphRef& g) {
  if (!own_rows_neighbor_degree.load(std::memory_order_relaxed)) return nullptr;
  if (const qvx_classes::DiGraph* d = g.digraph_store()) return neighbor_degrees_of_own_rows(g, *d);
  if (const qvx_classes::MultiGraph* m = g.multigraph_store()) return neighbor_degrees_of_own_rows(g, *m);
  if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store()) return neighbor_degrees_of_own_rows(g, *md);
  return nullptr;
}

PyObject* average_neighbor_degree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kNeighborDegreeSig, args, nargs, kwnames);
    std::shared_ptr<const std::vector<double>> values = neighbor_degrees_of_own_rows(g);
    if (!values) {
      const auto v = undirected_counted(g);
      values = std::make_shared<const std::vector<double>>(without_gil(
          [&] { return algo::average_neighbor_degree_kernel(*v.store, v.counts(), v.laid_counts()).value; }));
    }
    const DenseDisplay shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t i = 0; i < values->size(); ++i) {
      py::Ref v = py::checked(PyFloat_FromDouble((*values)[i]));
      if (PyDict_SetItem(out.get(), shown.at(i), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* average_degree_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kConnectivitySig, args, nargs, kwnames);
    refuse_directed(g);
    const auto v = undirected_counted(g);
    const auto values = without_gil(
        [&] { return algo::average_degree_connectivity_kernel(*v.store, v.counts(), v.laid_counts()); });
    py::Ref out = py::checked(PyDict_New());
    for (const auto& [k, v] : values) {
      py::Ref key = py_u64(k), value = py::checked(PyFloat_FromDouble(v));
      if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

std::atomic<bool> own_rows_attribute{true};

// The attribute coefficient of a DiGraph, MultiGraph or MultiDiGraph read from its own rows, unless
// its undirected form is kept (its compact rows then serve faster); none for a Graph and where the
// rows decline. A MultiDiGraph whose shown keys are not all its internal ones has its pairs both
// ways read on the pool while the values are read here, their shown keys matched with the lock held.
// The answer is kept for the store's revision and the texts read.
template <class Store>
std::optional<double> attribute_of_own_rows(GraphRef& g, const Store& store, const std::string& attribute) {
  if (algo::undirected_form_kept(store)) return std::nullopt;
  // As numeric_of_own_rows: the joined pairs from a kept degree picture where one serves.
  std::optional<ShownJoinedDegreesAhead> ahead;
  bool from_picture = false;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    from_picture = joined_picture_kept(g);
    if (!from_picture && algo::numeric_kept_absent(store)) ahead.emplace(g);
  }
  LiveTexts values = live_node_texts(g, attribute);
  algo::AttributeKeptAsk asked = algo::ask_kept_attribute(store, values.number, values.texts);
  if (asked.found) return asked.found;
  std::optional<algo::JoinedDegrees> shown;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    if (from_picture) shown = joined_pairs_from_picture(g);
    if (!shown)
      shown = ahead && ahead->started() ? std::optional<algo::JoinedDegrees>(ahead->finish()) : shown_joined_degrees(g);
  }
  const std::uint64_t k = values.texts.size();
  std::vector<std::uint32_t> kept = asked.stamp ? values.number : std::vector<std::uint32_t>{};
  const std::optional<double> r = without_gil([&]() -> std::optional<double> {
    if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>)
      if (shown) return algo::attribute_assortativity_own_rows(store, std::move(values.number), k, *shown);
    return algo::attribute_assortativity_own_rows(store, std::move(values.number), k);
  });
  if (r) algo::keep_attribute(std::move(asked), std::move(kept), std::move(values.texts), *r);
  return r;
}

std::optional<double> attribute_of_own_rows(GraphRef& g, const std::string& attribute) {
  if (const qvx_classes::DiGraph* d = g.digraph_store()) return attribute_of_own_rows(g, *d, attribute);
  if (const qvx_classes::MultiGraph* m = g.multigraph_store()) return attribute_of_own_rows(g, *m, attribute);
  if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store()) return attribute_of_own_rows(g, *md, attribute);
  return std::nullopt;
}

PyObject* attribute_coefficient(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    auto [attribute, g] = live_attribute_args(sig, args, nargs, kwnames);
    if (own_rows_attribute.load(std::memory_order_relaxed))
      if (const std::optional<double> r = attribute_of_own_rows(g, attribute)) return py_float(*r);
    const auto v = undirected_counted(g);
    const LiveTexts values = live_node_texts(g, *v.store, attribute);
    return py_float(without_gil([&] {
      return algo::attribute_assortativity_of_counts(
          algo::attribute_mixing_of_numbers(*v.store, values.number, values.texts.size(), v.counts(), v.laid_counts()));
    }));
  });
}

PyObject* attribute_assortativity_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return attribute_coefficient(kAttributeSig, args, nargs, kwnames);
}

PyObject* attribute_assortativity_coefficient_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kwnames) {
  return attribute_coefficient(kAttributeCoefficientSig, args, nargs, kwnames);
}

std::atomic<bool> own_rows_numeric{true};

// ValueError "node <n!r> has an unusable value for <attribute!r>: <w!r>".
[[noreturn]] void unusable_value(const GraphRef& g, const qvx_classes::Graph& store, std::uint64_t node,
                                 const std::string& attribute) {
  const std::string_view key = store.node_table().live_names().at(node);
  py::Ref shown = g.node_display(key);
  py::Ref name = text(attribute);
  py::Ref attrs = g.node_attrs_py(key);
  PyObject* value = attrs ? PyDict_GetItemWithError(attrs.get(), name.get()) : nullptr;
  if (value == nullptr && PyErr_Occurred()) py::throw_already_set();
  PyErr_Format(PyExc_ValueError, "node %R has an unusable value for %R: %R", shown.get(), name.get(),
               value != nullptr ? value : Py_None);
  py::throw_already_set();
}

// The numeric coefficient of a DiGraph, MultiGraph or MultiDiGraph read from its own rows, the answer
// kept for the store's revision and the values read; none for a Graph (its own store is its form),
// for a node whose value is unusable (the form's path names it) and where the rows decline.
template <class Store>
std::optional<double> numeric_of_own_rows(GraphRef& g, const Store& store, const std::string& attribute) {
  // A MultiDiGraph whose shown keys are not all its internal ones: its pairs both ways read on the
  // pool, their shown keys matched with the lock held, the counts then read from its successor rows.
  // Where no kept answer can serve the revision, the pool reads them while the values are read here.
  // A degree picture kept from a former call gives the joined pairs from the arcs changed since,
  // read once the values are: then no pass over every row runs ahead.
  std::optional<ShownJoinedDegreesAhead> ahead;
  bool from_picture = false;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    from_picture = joined_picture_kept(g);
    if (!from_picture && algo::numeric_kept_absent(store)) ahead.emplace(g);
  }
  LiveNumbers values = live_node_numbers(g, attribute);
  if (values.unusable) return std::nullopt;
  algo::NumericKeptAsk asked = algo::ask_kept_numeric(store, values.number, values.distinct);
  if (asked.found) return asked.found->value;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    // While the pool still finds the pairs both ways, the grid is counted from the store's entries
    // here; their joined arcs are taken off once the shown keys are matched.
    if (ahead && ahead->started()) {
      std::optional<algo::KeyedEntryCells> cells =
          without_gil([&] { return algo::keyed_entry_cells(store, values.number, values.distinct); });
      if (cells) {
        const algo::JoinedDegrees shown = ahead->finish();
        const std::optional<algo::NumericAssortativity> r =
            without_gil([&] { return algo::numeric_of_entry_cells(store, std::move(*cells), shown); });
        if (!r) return std::nullopt;
        std::vector<std::uint32_t> kept = asked.stamp ? std::move(values.number) : std::vector<std::uint32_t>{};
        algo::keep_numeric(std::move(asked), std::move(kept), values.distinct, *r);
        return r->value;
      }
    }
  }
  std::optional<algo::JoinedDegrees> shown;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    if (from_picture) shown = joined_pairs_from_picture(g);
    if (!shown)
      shown = ahead && ahead->started() ? std::optional<algo::JoinedDegrees>(ahead->finish()) : shown_joined_degrees(g);
  }
  std::vector<std::uint32_t> kept = asked.stamp ? values.number : std::vector<std::uint32_t>{};
  const std::optional<algo::NumericAssortativity> r = without_gil([&] {
    if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
      if (shown) return algo::numeric_assortativity_own_rows(store, std::move(values.number), values.distinct, *shown);
      return algo::numeric_assortativity_own_rows(store, std::move(values.number), values.distinct);
    } else {
      return algo::numeric_assortativity_own_rows(store, std::move(values.number), values.distinct);
    }
  });
  if (!r) return std::nullopt;
  algo::keep_numeric(std::move(asked), std::move(kept), values.distinct, *r);
  return r->value;
}

std::optional<double> numeric_of_own_rows(GraphRef& g, const std::string& attribute) {
  if (const qvx_classes::DiGraph* d = g.digraph_store()) return numeric_of_own_rows(g, *d, attribute);
  if (const qvx_classes::MultiGraph* m = g.multigraph_store()) return numeric_of_own_rows(g, *m, attribute);
  if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store()) return numeric_of_own_rows(g, *md, attribute);
  return std::nullopt;
}

PyObject* numeric_assortativity_coefficient_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    auto [attribute, g] = live_attribute_args(kNumericSig, args, nargs, kwnames);
    if (own_rows_numeric.load(std::memory_order_relaxed))
      if (const std::optional<double> r = numeric_of_own_rows(g, attribute)) return py_float(*r);
    const auto v = undirected_counted(g);
    LiveNumbers values = live_node_numbers(g, *v.store, attribute);
    if (values.unusable) unusable_value(g, *v.store, *values.unusable, attribute);
    // A graph's own store outlives the call: its answer may be kept for the next one.
    const bool own = g.graph_store() == v.store && v.counts() == nullptr;
    const algo::NumericAssortativity r = without_gil([&] {
      if (own) return algo::numeric_assortativity_kept(*v.store, std::move(values.number), values.distinct);
      return algo::numeric_assortativity_of_numbers(*v.store, std::move(values.number), values.distinct, v.counts(),
                                                    v.laid_counts());
    });
    return py_float(r.value);
  });
}

// degree_assortativity_exact's answer, kept for the store's revision. A MultiDiGraph's reverse arcs
// are joined by internal keys while every shown key is its internal one, else by the keys shown,
// matched now with the lock held (its degree sums and pairs both ways read on the pool in one pass).
template <class Store>
std::optional<double> degree_of_own_rows(GraphRef& g, const Store& store) {
  algo::DegreeKeptAsk asked = algo::ask_kept_degree(store);
  if (asked.found) return asked.found;
  std::optional<algo::KernelOutput<double>> r;
  if constexpr (std::is_same_v<Store, qvx_classes::MultiDiGraph>) {
    if (ShownDegreeAnswer fused = shown_degree_assortativity(g); fused.taken) {
      if (!fused.value) return std::nullopt;
      algo::keep_degree(std::move(asked), fused.value->value);
      return fused.value->value;
    }
    const std::optional<algo::JoinedDegrees> shown = shown_joined_degrees(g);
    r = without_gil([&] {
      return shown ? algo::degree_assortativity_exact(store, *shown) : algo::degree_assortativity_exact(store);
    });
  } else {
    r = without_gil([&] { return algo::degree_assortativity_exact(store); });
  }
  if (!r) return std::nullopt;
  algo::keep_degree(std::move(asked), r->value);
  return r->value;
}

PyObject* degree_assortativity_coefficient(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDegreeSig, args, nargs, kwnames);
    // A DiGraph's, MultiGraph's or MultiDiGraph's sums are taken from its own rows where they are
    // exact, the answer kept for the store's revision, unless its undirected form is kept, whose
    // compact rows are walked faster than the store's.
    std::optional<double> direct;
    if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
      if (!algo::undirected_form_kept(*m)) direct = degree_of_own_rows(g, *m);
    } else if (const qvx_classes::DiGraph* d = g.digraph_store()) {
      if (!algo::undirected_form_kept(*d)) direct = degree_of_own_rows(g, *d);
    } else if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store()) {
      if (!algo::undirected_form_kept(*md)) direct = degree_of_own_rows(g, *md);
    }
    if (direct) return py_float(*direct);
    const auto v = undirected_counted(g);
    return py_float(
        without_gil([&] { return algo::degree_assortativity(*v.store, v.counts(), v.laid_counts()).value; }));
  });
}

PyObject* degree_assortativity_coefficient_directed(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                    PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDegreeDirectedSig, args, nargs, kwnames);
    const qvx_classes::DiGraph* store = g.digraph_store();
    if (store == nullptr) Py_RETURN_NONE;
    return py_float(without_gil([&] { return algo::degree_assortativity_directed(*store).value; }));
  });
}

PyMethodDef kAssortativityFunctions[] = {
    {"attribute_assortativity_coefficient_rust", py::as_cfunction(&attribute_assortativity_coefficient_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "attribute_assortativity_coefficient_rust(g, attribute)\n--\n\nThe assortativity of the nodes' attribute "
     "texts."},
    {"attribute_assortativity_rust", py::as_cfunction(&attribute_assortativity_rust), METH_FASTCALL | METH_KEYWORDS,
     "attribute_assortativity_rust(g, attribute)\n--\n\nThe assortativity of the nodes' attribute texts."},
    {"attribute_mixing_dict_rust", py::as_cfunction(&attribute_mixing_dict_rust), METH_FASTCALL | METH_KEYWORDS,
     "attribute_mixing_dict_rust(g, attribute)\n--\n\nCounts of the attribute-text pairs at the ends of the "
     "edges, both orientations."},
    {"average_degree_connectivity", py::as_cfunction(&average_degree_connectivity), METH_FASTCALL | METH_KEYWORDS,
     "average_degree_connectivity(g)\n--\n\nFor every degree present, the mean degree of the neighbours of its "
     "nodes, by ascending degree."},
    {"average_neighbor_degree", py::as_cfunction(&average_neighbor_degree), METH_FASTCALL | METH_KEYWORDS,
     "average_neighbor_degree(g)\n--\n\nEvery node's mean neighbour degree, in node order."},
    {"degree_assortativity_coefficient", py::as_cfunction(&degree_assortativity_coefficient),
     METH_FASTCALL | METH_KEYWORDS,
     "degree_assortativity_coefficient(g)\n--\n\nThe correlation of the degrees at the two ends of the edges."},
    {"degree_assortativity_coefficient_directed", py::as_cfunction(&degree_assortativity_coefficient_directed),
     METH_FASTCALL | METH_KEYWORDS,
     "degree_assortativity_coefficient_directed(g)\n--\n\nThe correlation of each arc's source out-degree and "
     "target in-degree; None for other classes than DiGraph."},
    {"degree_mixing_dict_rust", py::as_cfunction(&degree_mixing_dict_rust), METH_FASTCALL | METH_KEYWORDS,
     "degree_mixing_dict_rust(g)\n--\n\nCounts of the degree pairs at the ends of the edges."},
    {"node_degree_xy_rust", py::as_cfunction(&node_degree_xy_rust), METH_FASTCALL | METH_KEYWORDS,
     "node_degree_xy_rust(g, x='out', y='in', weight=None, nodes=None)\n--\n\nThe degree pair of every edge; "
     "None for a weighted or restricted request."},
    {"numeric_assortativity_coefficient_rust", py::as_cfunction(&numeric_assortativity_coefficient_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "numeric_assortativity_coefficient_rust(g, attribute)\n--\n\nThe assortativity of the nodes' numeric "
     "values; a node without one counts as 0.0 when some node holds 0.0, else it is left out."},
};

const FunctionTableRegistration kRegisterAssortativity(kAssortativityFunctions);

}  // namespace

void set_numeric_own_rows(bool own) noexcept { own_rows_numeric.store(own, std::memory_order_relaxed); }
void set_attribute_own_rows(bool own) noexcept { own_rows_attribute.store(own, std::memory_order_relaxed); }
void set_neighbor_degree_own_rows(bool own) noexcept {
  own_rows_neighbor_degree.store(own, std::memory_order_relaxed);
}

}  // namespace qvx::python
