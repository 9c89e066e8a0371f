// Link-prediction functions of the module: the four indices, the community-aware variants and the
// count fast paths. Simple undirected graphs only; pairs are parsed whole before any node is checked.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/link_prediction/link_prediction.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/iterate.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace lp = qvx::algo::link_prediction;

// The multigraph test first, so a MultiDiGraph gets the multigraph message.
void gate_simple_undirected(const GraphRef& g) {
  // After both tests only a simple undirected graph is left, which is what lets the callers
  // dereference graph_store() without a null test.
  if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
}

// One ebunch item: drained, exactly two elements, both converted, first then second.
lp::KeyPair next_ebunch_pair(PyObject* item) {
  // An exact tuple iterates as its items: read them in place.
  if (PyTuple_CheckExact(item)) {
    // The size is tested before either element is converted, so a 3-tuple gets this message even
    // when its elements could not be node keys.
    if (PyTuple_GET_SIZE(item) != 2) qvx::throw_error(ErrorKind::Value, "ebunch must contain 2-tuples");
    // u is converted before v, so when both would fail the error raised is the one for u.
    std::string u = node_key_to_string(PyTuple_GET_ITEM(item, 0));
    std::string v = node_key_to_string(PyTuple_GET_ITEM(item, 1));
    return {std::move(u), std::move(v)};
  }
  // Anything else iterable is accepted, tuple subclasses included: the string "ab" gives the pair
  // "a", "b". An item that is not iterable raises Python's own error from PyObject_GetIter.
  std::vector<py::Ref> parts = collect_py_iter(py::checked(PyObject_GetIter(item)).release());
  if (parts.size() != 2) qvx::throw_error(ErrorKind::Value, "ebunch must contain 2-tuples");
  std::string u = node_key_to_string(parts[0].get());
  std::string v = node_key_to_string(parts[1].get());
  return {std::move(u), std::move(v)};
}

// Order and duplicates are kept, so the result list later has one record for each ebunch item. The
// whole ebunch is read before any node is looked up, so a malformed last item is reported ahead of
// a missing node in the first.
std::vector<lp::KeyPair> explicit_pairs(PyObject* ebunch) {
  std::vector<lp::KeyPair> pairs;
  py::for_each_item(ebunch, [&](PyObject* item) { pairs.push_back(next_ebunch_pair(item)); });
  return pairs;
}

// The pairs resolved once; the first missing node in pair order (u before v) is refused.
std::vector<lp::PairPosition> require_pair_nodes(const qvx_classes::Graph& store,
                                                 const std::vector<lp::KeyPair>& pairs) {
  // The resolved entries run parallel to pairs: entry k belongs to pair k, and the error search
  // below relies on that.
  std::vector<lp::PairPosition> resolved = lp::resolve_pairs(store, pairs);
  const auto& nodes = store.node_table();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // Names are looked up again only for a pair that did not resolve, to learn which of its nodes
    // to name. For ("a", "x") with only "a" in the graph, the inner loop passes "a" and raises for
    // "x".
    if (resolved[k].found) continue;
    for (const std::string* key : {&pairs[k].first, &pairs[k].second})
      if (!nodes.index_of(*key)) qvx::throw_error(ErrorKind::NodeNotFound, "Node " + *key + " not in G.");
  }
  return resolved;
}

// The pairs to score, resolved: the default set when `ebunch` is absent or None.
std::vector<lp::PairPosition> link_prediction_pairs(const qvx_classes::Graph& store, PyObject* ebunch) {
  // The pointer is null when the argument was left out and Py_None when None was passed. An empty
  // list is neither: it gives no pairs, not the default set.
  if (ebunch == nullptr || ebunch == Py_None) {
    // The walk over non-adjacent pairs reads only the store, so other threads may run meanwhile;
    // the lock is taken back when nogil goes out of scope.
    py::ReleaseGil nogil;
    return lp::non_adjacent_pairs(store);
  }
  // This path keeps the lock, as reading the ebunch works on Python objects and may run Python
  // code.
  return require_pair_nodes(store, explicit_pairs(ebunch));
}

// One list pass with the collector paused; f(tuple, k) fills the slots after the two nodes.
template <class Fill>
py::Ref pair_records(const GraphRef& g, const std::vector<lp::PairPosition>& pairs, Py_ssize_t width, Fill&& fill) {
  // The pair positions index this display directly, so they must have been resolved against the
  // same graph g.
  const DenseDisplay shown(g);
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // The width counts the two nodes, so fill must set slots 2 to width - 1. With a width of 4
    // that means slots 2 and 3; a slot left out would stay null in a tuple handed to Python.
    py::Ref t = py::checked(PyTuple_New(width));
    // PyTuple_SET_ITEM takes over a reference while the display only lends its node, so a new
    // reference is made for each use.
    PyTuple_SET_ITEM(t.get(), 0, Py_NewRef(shown.at(pairs[k].u)));
    PyTuple_SET_ITEM(t.get(), 1, Py_NewRef(shown.at(pairs[k].v)));
    fill(t.get(), k);
    // The tuple enters the list only when complete. If fill throws before this, t and out free
    // what was built.
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t.release());
  }
  return out;
}

// scores runs parallel to pairs, so scores[k] is read with no length test.
py::Ref scored_list(const GraphRef& g, const std::vector<lp::PairPosition>& pairs, const std::vector<double>& scores) {
  return pair_records(g, pairs, 3, [&](PyObject* t, std::size_t k) {
    PyTuple_SET_ITEM(t, 2, py::checked(PyFloat_FromDouble(scores[k])).release());
  });
}

// The index kind is fixed at compile time, and the public functions below differ only in it and in
// their signature. The order of errors follows the steps: arguments, graph kind, ebunch shape,
// missing nodes.
template <lp::Index index>
PyObject* classic_index(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, const py::Signature& sig) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    gate_simple_undirected(g);
    // The store belongs to what g refers to, so g has to stay in scope while store is used.
    const qvx_classes::Graph& store = *g.graph_store();
    const std::vector<lp::PairPosition> pairs = link_prediction_pairs(store, a[1]);
    // The scores are declared outside the block so that they outlive it: the lock is back at the
    // closing brace, before scored_list creates Python objects.
    std::vector<double> scores;
    {
      py::ReleaseGil nogil;
      scores = lp::score_pairs(store, pairs, index);
    }
    return scored_list(g, pairs, scores).release();
  });
}

// An entry without true is optional; when it is left out, its bound slot is null and
// link_prediction_pairs takes the default set.
const py::Signature kAdamicAdarSig("adamic_adar_index", {{"g", true}, {"ebunch"}});
const py::Signature kJaccardSig("jaccard_coefficient", {{"g", true}, {"ebunch"}});
const py::Signature kResourceSig("resource_allocation_index", {{"g", true}, {"ebunch"}});
const py::Signature kPreferentialSig("preferential_attachment", {{"g", true}, {"ebunch"}});

PyObject* adamic_adar_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return classic_index<lp::Index::AdamicAdar>(args, nargs, kwnames, kAdamicAdarSig);
}
PyObject* jaccard_coefficient(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return classic_index<lp::Index::Jaccard>(args, nargs, kwnames, kJaccardSig);
}
PyObject* resource_allocation_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return classic_index<lp::Index::ResourceAllocation>(args, nargs, kwnames, kResourceSig);
}
// The scores share one double vector with the other indices, so degrees 3 and 4 come back as 12.0,
// not the int 12.
PyObject* preferential_attachment(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return classic_index<lp::Index::PreferentialAttachment>(args, nargs, kwnames, kPreferentialSig);
}

// This follows the same path as classic_index, with two additions: the name of the community
// attribute, and a sync of the live attribute dicts before the store is read.
template <lp::CommunityIndex index>
PyObject* community_index(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, const py::Signature& sig) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The name is copied into a string of its own, because it is used later while the lock is
    // released and should not lean on a Python object's text. Only an omitted argument gives
    // "community"; a passed None goes to arg_str like any other value.
    const std::string attr(a[2] == nullptr ? std::string_view("community") : py::arg_str(a[2], "community"));
    // The labels are read from the store: edits made through the live node dicts go there first.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    gate_simple_undirected(g);
    const qvx_classes::Graph& store = *g.graph_store();
    const std::vector<lp::PairPosition> pairs = link_prediction_pairs(store, a[1]);
    std::vector<double> scores;
    {
      py::ReleaseGil nogil;
      // The kernel reads the labels from the store under attr and touches no live Python dict,
      // which is why it can run without the lock.
      scores = lp::score_pairs_by_community(store, pairs, attr, index);
    }
    return scored_list(g, pairs, scores).release();
  });
}

// Both ebunch and community are optional here, and their order fixes the slots read as a[1] and
// a[2].
const py::Signature kCnShSig("cn_soundarajan_hopcroft_rust", {{"g", true}, {"ebunch"}, {"community"}});
const py::Signature kRaShSig("ra_index_soundarajan_hopcroft_rust", {{"g", true}, {"ebunch"}, {"community"}});

PyObject* cn_soundarajan_hopcroft_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return community_index<lp::CommunityIndex::CommonNeighbors>(args, nargs, kwnames, kCnShSig);
}
PyObject* ra_index_soundarajan_hopcroft_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return community_index<lp::CommunityIndex::ResourceAllocation>(args, nargs, kwnames, kRaShSig);
}

// The count fast paths: the ebunch is required (None is not a default set) and the lock stays held.
std::vector<lp::PairPosition> required_pairs(const GraphRef& g, PyObject* ebunch) {
  // The graph kind is refused before the ebunch is touched, so a one-shot iterator is not consumed
  // for an unsupported graph.
  gate_simple_undirected(g);
  const qvx_classes::Graph& store = *g.graph_store();
  return require_pair_nodes(store, explicit_pairs(ebunch));
}

// Here ebunch is marked as required, so leaving it out fails in binding and the default set is
// never computed.
const py::Signature kJaccardCountsSig("link_pred_jaccard_counts", {{"g", true}, {"ebunch", true}});
const py::Signature kCommonDegreesSig("link_pred_common_neighbor_degrees", {{"g", true}, {"ebunch", true}});

// The raw counts are returned in place of the quotient. For rows {a, b, c} and {b, c, d} the
// record is (u, v, 2, 4), from which a caller gets 2 / 4 = 0.5.
PyObject* link_pred_jaccard_counts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kJaccardCountsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::vector<lp::PairPosition> pairs = required_pairs(g, a[1]);
    const std::vector<lp::JaccardCounts> counts = lp::jaccard_counts(*g.graph_store(), pairs);
    // The width of 4 is the two nodes plus the two counts set in the lambda; change them together.
    return pair_records(g, pairs, 4, [&](PyObject* t, std::size_t k) {
             PyTuple_SET_ITEM(t, 2, structure::py_uint(counts[k].common));
             PyTuple_SET_ITEM(t, 3, structure::py_uint(counts[k].union_size));
           })
        .release();
  });
}

// The third slot holds one list for each pair, with an entry for each common neighbour. Equal
// degrees are not merged, and a pair with no common neighbour gets an empty list.
PyObject* link_pred_common_neighbor_degrees(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCommonDegreesSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::vector<lp::PairPosition> pairs = required_pairs(g, a[1]);
    const auto degrees = lp::common_neighbor_degrees(*g.graph_store(), pairs);
    return pair_records(g, pairs, 3, [&](PyObject* t, std::size_t k) {
             // The inner list is held by a Ref while it is filled and passes to the tuple only at
             // the end, so the tuple never holds a half-built list.
             py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(degrees[k].size())));
             for (std::size_t i = 0; i < degrees[k].size(); ++i)
               PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), structure::py_uint(degrees[k][i]));
             PyTuple_SET_ITEM(t, 2, list.release());
           })
        .release();
  });
}

// The defaults shown in these docstrings are text only. The real ones come from the signatures and
// the null tests above, so a changed default has to be edited in both places.
PyMethodDef kLinkPredictionFunctions[] = {
    {"adamic_adar_index", py::as_cfunction(&adamic_adar_index), METH_FASTCALL | METH_KEYWORDS,
     "adamic_adar_index(g, ebunch=None)\n--\n\n(u, v, Adamic-Adar index) per pair; every non-adjacent pair by "
     "default."},
    {"jaccard_coefficient", py::as_cfunction(&jaccard_coefficient), METH_FASTCALL | METH_KEYWORDS,
     "jaccard_coefficient(g, ebunch=None)\n--\n\n(u, v, Jaccard coefficient) per pair; every non-adjacent pair by "
     "default."},
    {"resource_allocation_index", py::as_cfunction(&resource_allocation_index), METH_FASTCALL | METH_KEYWORDS,
     "resource_allocation_index(g, ebunch=None)\n--\n\n(u, v, resource-allocation index) per pair; every "
     "non-adjacent pair by default."},
    {"preferential_attachment", py::as_cfunction(&preferential_attachment), METH_FASTCALL | METH_KEYWORDS,
     "preferential_attachment(g, ebunch=None)\n--\n\n(u, v, degree product as a float) per pair; every non-adjacent "
     "pair by default."},
    {"cn_soundarajan_hopcroft_rust", py::as_cfunction(&cn_soundarajan_hopcroft_rust), METH_FASTCALL | METH_KEYWORDS,
     "cn_soundarajan_hopcroft_rust(g, ebunch=None, community='community')\n--\n\n(u, v, common neighbours plus "
     "those in the pair's community) per pair."},
    {"ra_index_soundarajan_hopcroft_rust", py::as_cfunction(&ra_index_soundarajan_hopcroft_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "ra_index_soundarajan_hopcroft_rust(g, ebunch=None, community='community')\n--\n\n(u, v, resource allocation "
     "over the common neighbours in the pair's community) per pair."},
    {"link_pred_jaccard_counts", py::as_cfunction(&link_pred_jaccard_counts), METH_FASTCALL | METH_KEYWORDS,
     "link_pred_jaccard_counts(g, ebunch)\n--\n\n(u, v, common neighbours other than u and v, size of the union "
     "of the two rows) per pair."},
    {"link_pred_common_neighbor_degrees", py::as_cfunction(&link_pred_common_neighbor_degrees),
     METH_FASTCALL | METH_KEYWORDS,
     "link_pred_common_neighbor_degrees(g, ebunch)\n--\n\n(u, v, degrees of the common neighbours other than u "
     "and v in u's row order) per pair."},
};

// This object's constructor receives the table during static initialisation, so a function added
// to the table needs no further call in this file.
const FunctionTableRegistration kRegisterLinkPrediction(kLinkPredictionFunctions);

}  // namespace

}  // namespace qvx::python
