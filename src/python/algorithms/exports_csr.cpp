// The compressed sparse row exports in node order: row offsets, column indices and (weighted) a value
// column, as bytearrays of native int64 / float64 words that the Python layer wraps without copying,
// or as lists. Simple graphs give sorted unweighted rows; multigraphs sum their parallel edges, a
// MultiGraph's rows sorted by column, a MultiDiGraph's in successor order. The value column stays
// int64 while every sum is an exact integer (summed in int64), so integral weights stay exact.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/exports/csr_values.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"
#include "python/algorithms/exports_common.hpp"
#include "python/algorithms/live_weights.hpp"
#include "python/algorithms/multi_live_reader.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::algo::CsrSum;
using qvx::algo::CsrValues;
using qvx::runtime::AttrMap;

// Narrows an unsigned position or count to the signed word the byte exports use. A value past the
// int64 maximum throws, because the plain cast would turn it into a negative index inside the
// exported array.
void push_index(std::vector<std::int64_t>& out, std::uint64_t v) {
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    qvx::throw_error(ErrorKind::Runtime, "CSR index exceeds platform intp range");
  out.push_back(static_cast<std::int64_t>(v));
}

// Copies the vector's memory into a new bytearray, so the vector may be destroyed as soon as this
// returns. The length is in bytes: three int64 values make 24. An empty vector gives an empty
// bytearray.
template <class T>
py::Ref bytes_of(const std::vector<T>& v) {
  return py::checked(PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(v.data()),
                                                   static_cast<Py_ssize_t>(v.size() * sizeof(T))));
}

// The tuple takes its own references to both bytearrays, so `a` and `b` can drop theirs on return.
// `release` hands the one reference to the tuple over to the caller.
PyObject* index_pair(const std::vector<std::int64_t>& offsets, const std::vector<std::int64_t>& cols) {
  const py::Ref a = bytes_of(offsets), b = bytes_of(cols);
  return py::checked(PyTuple_Pack(2, a.get(), b.get())).release();
}

// (offsets, columns, values, data_is_int): an empty Int column reads as not int.
PyObject* weighted_bytes(const std::vector<std::int64_t>& offsets, const std::vector<std::int64_t>& cols,
                         const CsrValues& values) {
  const bool is_int = !values.is_float() && values.size() != 0;
  const py::Ref a = bytes_of(offsets), b = bytes_of(cols);
  // Both column types use 8-byte words, so the length can't tell a reader which one it has; the
  // flag packed as the fourth item does.
  const py::Ref c = values.is_float() ? bytes_of(values.floats()) : bytes_of(values.ints());
  const py::Ref flag = py::Ref::steal(py_bool(is_int));
  return py::checked(PyTuple_Pack(4, a.get(), b.get(), c.get(), flag.get())).release();
}

// ---- unweighted, simple graphs ----

template <class State>
PyObject* unweighted_rows(const State& s, const qvx_classes::RowTable& rows, bool directed,
                          std::optional<std::string_view> absent) {
  // With an attribute name given, a failed check gives None before any row is built. Without one,
  // the edges are not checked at all.
  if (absent && !no_edge_carries(s, *absent)) Py_RETURN_NONE;
  const auto& nodes = s.inner.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::int64_t> offsets, cols;
  offsets.reserve(n + 1);
  // An undirected edge is listed in the rows of both its ends, hence the doubling. This only sizes
  // the buffer; the offsets are taken from what is actually pushed.
  cols.reserve(directed ? s.inner.edge_count() : 2 * s.inner.edge_count());
  offsets.push_back(0);
  // One scratch buffer serves every row, since `clear` keeps its capacity.
  std::vector<std::uint64_t> row;
  for (std::uint64_t i = 0; i < n; ++i) {
    row.clear();
    // The row is copied so that sorting leaves the graph's own table in its order. A position
    // without a row leaves the buffer empty and still gets an offset below.
    if (const auto span = qvx_classes::row_at_position(nodes, rows, i)) row.assign(span->begin(), span->end());
    std::sort(row.begin(), row.end());
    for (const std::uint64_t j : row) push_index(cols, j);
    // Each offset is the running column count after its row. Rows {2, 1}, {} and {0} give columns
    // 1, 2, 0 and offsets 0, 2, 2, 3; the repeated 2 marks the empty row.
    push_index(offsets, cols.size());
  }
  return index_pair(offsets, cols);
}

// A Graph passes its single row table and a DiGraph its successor rows, so a directed edge shows
// only in its source's row. Any other kind of graph gets None.
PyObject* adjacency_csr_bytes_default_order_unweighted(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                       PyObject* kwnames) {
  static const py::Signature sig("adjacency_csr_bytes_default_order_unweighted",
                                 {{"g", true}, {"absent_weight_attr", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::string_view> absent;
    if (a.has(1)) absent = py::arg_str(a[1], "absent_weight_attr");
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return unweighted_rows(*s, s->inner.row_table(), false, absent);
    if (const PyDiGraph* s = g.digraph_state()) return unweighted_rows(*s, s->inner.succ_rows(), true, absent);
    Py_RETURN_NONE;
  });
}

// ---- weighted, multigraphs ----

struct WeightArgs {
  // A view, not a copy: it must not be used after the text it points to is gone, so this struct
  // should stay within the call that read the arguments.
  std::string_view name;
  double dflt;
};

// Binds into the caller's `a` because the caller still needs the graph from slot 0. The weight
// arguments are read before the graph is looked at, so a bad one raises even for a graph kind that
// would otherwise get None.
WeightArgs weight_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       py::Bound<3>& a) {
  py::bind(sig, args, nargs, kwnames, a);
  const std::string_view name = py::arg_str(a[1], "weight_attr");
  return {name, py::arg_f64(a[2], "default_weight")};
}

// Maps a node name to its position in node order, which is its row and column number. The keys are
// views, so the text behind the names has to outlive this object, though the vector passed in need
// not.
class NodeOrder {
 public:
  explicit NodeOrder(const std::vector<std::string_view>& names) {
    at_.reserve(names.size());
    // `emplace` keeps the first position of a repeated name, which would also make `size` smaller
    // than the list. As `size` serves as the row count, the names have to be distinct.
    for (std::size_t i = 0; i < names.size(); ++i) at_.emplace(names[i], i);
  }
  std::optional<std::uint64_t> operator()(std::string_view name) const {
    const auto it = at_.find(name);
    if (it == at_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const noexcept { return at_.size(); }

 private:
  std::unordered_map<std::string_view, std::uint64_t> at_;
};

// One bucket entry of a MultiGraph row.
struct Cell {
  std::uint64_t col;
  double w;
  // The weight as an integer where it has one, carried beside the double so that a sum can stay in
  // int64.
  std::optional<std::int64_t> exact;
};

// Reads every edge once, files it in the bucket of each end, then sorts each bucket and merges
// equal columns into one entry. All weights are resolved before any output is written, so the
// value column's type is known up front.
PyObject* multigraph_bytes(PyMultiGraph& s, const WeightArgs& w) {
  const MultiLiveReader<PyMultiGraph> read(s, w.name, w.dflt, MultiLiveReader<PyMultiGraph>::When::WhileDirty);
  // The store's dense walk: the multigraph edge order with node-order positions; names only for
  // the live dict lookups.
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  const std::size_t n = names.size();
  // Seeded from the default before any edge is read, so the default alone can make the column
  // float, even if no edge falls back on it.
  bool float_needed = resolved_needs_float(default_weight_of(w.dflt));
  std::vector<std::vector<Cell>> buckets(n);
  for (const auto& e : s.inner.adjacency_arrays()) {
    // Guards the indexing of `names` and `buckets` below.
    if (e.u >= n || e.v >= n) continue;
    const ResolvedWeight r = read(names[e.u], names[e.v], e.key, e.attrs);
    // A single refused weight gives up the whole export; no partial matrix is returned.
    if (r.kind == WeightKind::Refused) Py_RETURN_NONE;
    if (r.kind == WeightKind::Real) float_needed = true;
    buckets[e.u].push_back({e.v, r.w, r.exact});
    // A self-loop is filed once. Filing it twice would double the diagonal: a loop of weight 3 has
    // to give 3, not 6.
    if (e.u != e.v) buckets[e.v].push_back({e.u, r.w, r.exact});
  }
  std::vector<std::int64_t> offsets, cols;
  CsrValues values;
  offsets.reserve(n + 1);
  // An upper bound: self-loops and merged parallel edges only make the result shorter.
  cols.reserve(2 * s.inner.edge_count());
  if (float_needed) values.into_float();
  values.reserve(2 * s.inner.edge_count());
  offsets.push_back(0);
  for (auto& bucket : buckets) {
    // Stable, so equal columns keep edge order and a float sum comes out the same on every call.
    std::stable_sort(bucket.begin(), bucket.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
    // Each pass consumes a whole run of equal columns, which is why the loop header has no
    // increment. Cells (0, 2), (2, 1), (2, 4), as column and weight, give columns 0, 2 and values
    // 2, 5.
    for (std::size_t i = 0; i < bucket.size();) {
      CsrSum sum(bucket[i].w, bucket[i].exact);
      std::size_t j = i + 1;
      for (; j < bucket.size() && bucket[j].col == bucket[i].col; ++j) sum.add(bucket[j].w, bucket[j].exact);
      push_index(cols, bucket[i].col);
      qvx::algo::push_sum(values, sum);
      i = j;
    }
    // Written for empty buckets too, so there are always n + 1 offsets.
    push_index(offsets, cols.size());
  }
  return weighted_bytes(offsets, cols, values);
}

PyObject* adjacency_csr_bytes_multigraph_default_order_live_finite_checked(PyObject*, PyObject* const* args,
                                                                           Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_csr_bytes_multigraph_default_order_live_finite_checked",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    const WeightArgs w = weight_args(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    if (PyMultiGraph* s = g.multigraph_state()) return multigraph_bytes(*s, w);
    Py_RETURN_NONE;
  });
}

// One pass over a MultiDiGraph's edges in order: the keys of a pair are adjacent, so one pending
// entry sums them. `Sink` takes (column, sum) for each entry and closes rows through `row_end`.
template <class Sink>
bool multidigraph_stream(PyMultiDiGraph& s, const WeightArgs& w, Sink& sink) {
  // These edges name their ends by string, so the positions must be looked up, unlike in the
  // MultiGraph walk, which receives them as numbers.
  const NodeOrder pos(s.inner.nodes_ordered());
  const std::uint64_t n = pos.size();
  const MultiLiveReader<PyMultiDiGraph> read(s, w.name, w.dflt, MultiLiveReader<PyMultiDiGraph>::When::WhileDirty);
  // The row now open. Rows below it are already closed, and `pending` always belongs to it.
  std::uint64_t row = 0;
  std::optional<std::pair<std::uint64_t, CsrSum>> pending;
  auto flush = [&] {
    if (pending) sink.entry(pending->first, pending->second);
    pending.reset();
  };
  for (const auto& e : s.inner.edges_ordered()) {
    const auto pu = pos(e.u), pv = pos(e.v);
    if (!pu || !pv) continue;
    const ResolvedWeight r = read(e.u, e.v, e.key, e.attrs);
    // The sink may be partly filled by now, so the caller must discard it when this returns false.
    if (r.kind == WeightKind::Refused) return false;
    // Reported before the weight joins a sum, so a byte sink has turned its column to float by the
    // time that sum is stored.
    sink.kind(r.kind);
    // Relies on sources arriving in ascending position. The pending entry is flushed first, or it
    // would land in a later row. Going from row 0 to an edge out of node 3 closes rows 0, 1 and 2,
    // the last two empty.
    if (*pu > row) {
      flush();
      for (; row < *pu; ++row) sink.row_end();
      pending.emplace(*pv, CsrSum(r.w, r.exact));
    } else if (pending && pending->first == *pv) {
      // A change of row is handled above, so an equal column here means the same node pair.
      // Weights 2 and 3 on two parallel edges become one entry of 5.
      pending->second.add(r.w, r.exact);
    } else {
      flush();
      pending.emplace(*pv, CsrSum(r.w, r.exact));
    }
  }
  // No later edge is left to push out the last entry.
  flush();
  // Closes the open row and any trailing nodes without out-edges, bringing the `row_end` calls to
  // exactly n.
  for (; row < n; ++row) sink.row_end();
  return true;
}

struct ByteSink {
  std::vector<std::int64_t> offsets, cols;
  CsrValues values;
  void kind(WeightKind k) {
    // Can come midway, after integer sums have been stored, and repeats for each further real
    // weight.
    if (k == WeightKind::Real) values.into_float();
  }
  void entry(std::uint64_t col, const CsrSum& sum) {
    push_index(cols, col);
    qvx::algo::push_sum(values, sum);
  }
  void row_end() { push_index(offsets, cols.size()); }
};

// Collects for Python lists: values are plain doubles from the start, so no integer column or type
// flag is kept, and indices stay unsigned without the int64 range check.
struct ListSink {
  std::vector<std::uint64_t> offsets, cols;
  std::vector<double> values;
  void kind(WeightKind) {}
  void entry(std::uint64_t col, const CsrSum& sum) {
    cols.push_back(col);
    values.push_back(sum.real);
  }
  void row_end() { offsets.push_back(cols.size()); }
};

// Must run once on a fresh sink before streaming. It writes the leading 0 that `row_end` does not,
// which makes n + 1 offsets in all.
template <class Sink>
void prepare(Sink& sink, const PyMultiDiGraph& s, double dflt) {
  const std::size_t m = s.inner.edge_count();
  sink.offsets.reserve(s.inner.node_count() + 1);
  sink.offsets.push_back(0);
  sink.cols.reserve(m);
  // `ListSink` holds a plain vector without `into_float`, so this branch must be dropped at
  // compile time for it. The default is weighed in the same way as in the MultiGraph export.
  if constexpr (std::is_same_v<Sink, ByteSink>) {
    if (resolved_needs_float(default_weight_of(dflt))) sink.values.into_float();
  }
  sink.values.reserve(m);
}

PyObject* adjacency_csr_bytes_multidigraph_default_order_live_finite_checked(PyObject*, PyObject* const* args,
                                                                             Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_csr_bytes_multidigraph_default_order_live_finite_checked",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    const WeightArgs w = weight_args(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    PyMultiDiGraph* s = g.multidigraph_state();
    if (s == nullptr) Py_RETURN_NONE;
    ByteSink sink;
    prepare(sink, *s, w.dflt);
    if (!multidigraph_stream(*s, w, sink)) Py_RETURN_NONE;
    return weighted_bytes(sink.offsets, sink.cols, sink.values);
  });
}

// Runs the same stream as the byte version, so rows, columns and merging agree; only the
// containers and the missing type flag differ.
PyObject* adjacency_csr_multidigraph_default_order_live_finite_checked(PyObject*, PyObject* const* args,
                                                                       Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_csr_multidigraph_default_order_live_finite_checked",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    const WeightArgs w = weight_args(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    PyMultiDiGraph* s = g.multidigraph_state();
    if (s == nullptr) Py_RETURN_NONE;
    ListSink sink;
    prepare(sink, *s, w.dflt);
    if (!multidigraph_stream(*s, w, sink)) Py_RETURN_NONE;
    const py::Ref o = index_list(sink.offsets), c = index_list(sink.cols), v = float_list(sink.values);
    return py::checked(PyTuple_Pack(3, o.get(), c.get(), v.get())).release();
  });
}

// CPython keeps pointers into this table for the functions it creates, so it needs static storage.
// The `--` line in each docstring lets Python split off the text signature.
PyMethodDef kCsrExportFunctions[] = {
    {"adjacency_csr_multidigraph_default_order_live_finite_checked",
     py::as_cfunction(&adjacency_csr_multidigraph_default_order_live_finite_checked), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_csr_multidigraph_default_order_live_finite_checked(g, weight_attr, default_weight)\n--\n\n"
     "(offsets, columns, values) lists of a MultiDiGraph, parallel edges summed; None otherwise."},
    {"adjacency_csr_bytes_default_order_unweighted", py::as_cfunction(&adjacency_csr_bytes_default_order_unweighted),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_csr_bytes_default_order_unweighted(g, absent_weight_attr=None)\n--\n\n"
     "(offsets, columns) as int64 bytearrays of a Graph or DiGraph, rows sorted."},
    {"adjacency_csr_bytes_multidigraph_default_order_live_finite_checked",
     py::as_cfunction(&adjacency_csr_bytes_multidigraph_default_order_live_finite_checked),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_csr_bytes_multidigraph_default_order_live_finite_checked(g, weight_attr, default_weight)\n--\n\n"
     "(offsets, columns, values, data_is_int) bytearrays of a MultiDiGraph; None otherwise."},
    {"adjacency_csr_bytes_multigraph_default_order_live_finite_checked",
     py::as_cfunction(&adjacency_csr_bytes_multigraph_default_order_live_finite_checked), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_csr_bytes_multigraph_default_order_live_finite_checked(g, weight_attr, default_weight)\n--\n\n"
     "(offsets, columns, values, data_is_int) bytearrays of a MultiGraph; None otherwise."},
};
// Registers the table while static objects are initialised. It has to stay below the table, since
// objects in one source file are initialised in order of definition.
const FunctionTableRegistration kRegisterCsrExportFunctions(kCsrExportFunctions);

}  // namespace

}  // namespace qvx::python
