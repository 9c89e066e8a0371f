// modularity, label_propagation_communities, k_clique_communities_rust and
// rodozezu_greedy_modularity_merges: arguments read and checked in their order, the kernel without
// the lock, the communities shown as the graph's own node objects.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/community/community.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/structure_partition.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python::community {

namespace algo = qvx::algo::community;

namespace {

using Positions = std::vector<std::vector<std::optional<std::uint64_t>>>;

// ---- modularity ----

const py::Signature kModularitySig("modularity", {{"g", true}, {"communities", true}, {"resolution"}, {"weight"}});

// The members of every community as positions of `nodes` (a member that is not a node to none).
template <class Table>
Positions member_positions(const Table& nodes, PyObject* communities, py::Ref& shown_list) {
  // A member that is no node still takes a slot, as an empty entry, so {0, 1, missing} gives three
  // entries and the partition check can see the odd one.
  Positions positions;
  NodeKeyBuffer buf;
  // Any iterable is accepted and read exactly once. A generator is used up by this pass, so later
  // code has to work from the positions and from `shown_list`, not from the argument.
  py::Ref outer = py::checked(PyObject_GetIter(communities));
  while (py::Ref c = py::Ref::steal(PyIter_Next(outer.get()))) {
    // Each community object is kept as it comes out of the iterator, so the not-a-partition error
    // can still be given the communities when the argument was a one-shot iterator.
    if (PyList_Append(shown_list.get(), c.get()) < 0) py::throw_already_set();
    py::Ref inner = py::checked(PyObject_GetIter(c.get()));
    // The reference stays valid through the inner loop because `positions` grows only at the next
    // turn of the outer one.
    auto& p = positions.emplace_back();
    while (py::Ref member = py::Ref::steal(PyIter_Next(inner.get()))) {
      // An exact int of the table's identity prefix is its own position: no key text, no hash.
      if (PyLong_CheckExact(member.get())) {
        int overflow = 0;
        // Too large a value is reported through the flag with no exception set, so 2**70 simply
        // goes on to the key text below, as does a negative int such as -3. A bool never gets
        // here, since the exact type test excludes subclasses of int.
        const long long v = PyLong_AsLongLongAndOverflow(member.get(), &overflow);
        if (overflow == 0 && v >= 0) {
          // No answer here means only that the int lies outside the identity prefix. It may still
          // be a node, so it must fall through to the lookup by key instead of counting as
          // missing.
          if (const auto at = nodes.identity_index_of(static_cast<std::uint64_t>(v))) {
            p.push_back(at);
            continue;
          }
        }
      }
      p.push_back(nodes.index_of(node_key_to_string_inline(member.get(), buf)));
    }
    // PyIter_Next returns null both at the end and on an exception. Without this test a community
    // whose iterator raised would pass for a shorter one.
    if (PyErr_Occurred()) py::throw_already_set();
  }
  // The same test for the outer iterator, which would otherwise let a sequence cut short by an
  // exception be judged as the full set of communities.
  if (PyErr_Occurred()) py::throw_already_set();
  return positions;
}

// The value on the graph's own store: the directed classes by the directed formula, the
// multigraphs with every parallel edge.
template <class Store>
double modularity_on(const GraphRef& g, const Store& store, PyObject* communities, std::string_view weight,
                     double resolution) {
  const auto& nodes = store.node_table();
  py::Ref shown_list = py::checked(PyList_New(0));
  const Positions positions = member_positions(nodes, communities, shown_list);
  // The partition is checked before the modularity kernel runs, so communities that fail it are
  // reported ahead of any edge weight that cannot be used.
  if (!algo::is_partition_kernel(store.node_count(), positions)) throw err_not_a_partition(shown_list.get(), g, {});
  algo::ModularityOutcome out;
  {
    // The scope ends before the switch, whose error branches build Python objects and so need the
    // lock back. Inside it only the store, the positions, the weight name and a double are used.
    py::ReleaseGil nogil;
    out = algo::modularity_kernel(store, positions, weight, resolution);
  }
  switch (out.kind) {
    case algo::ModularityOutcome::Kind::NotAPartition:
      throw err_not_a_partition(shown_list.get(), g, {});
    case algo::ModularityOutcome::Kind::Unusable: {
      // The kernel names the offending edge by node positions, and the list of live names turns
      // both ends into keys. `at` checks the range, and the report takes its own copies of the two
      // strings.
      const std::vector<std::string_view> names = nodes.live_names();
      // `stored` starts empty and is filled only when the edge has an attribute map holding
      // `weight`, which keeps an absent value apart from a present one.
      UnusableWeightReport report{std::string(names.at(out.edge.u)), std::string(names.at(out.edge.v)), {}};
      if (out.attrs != nullptr)
        if (const auto* v = out.attrs->get(weight)) report.stored = *v;
      raise_unusable_weight(g, report, weight);
    }
    case algo::ModularityOutcome::Kind::Value:
      break;
  }
  return out.value;
}

// Resolution and weight are converted before the graph is extracted, and the communities are
// walked last, inside `modularity_on`. With several bad arguments, that order decides which error
// the caller sees.
PyObject* modularity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kModularitySig, args, nargs, kwnames, a);
    // An optional argument that was left out is null, and only then does the default apply. An
    // explicit None is not null and goes to the converter like other values.
    const double resolution = a[2] == nullptr ? 1.0 : py::arg_f64(a[2], "resolution");
    const std::string_view weight = a[3] == nullptr ? std::string_view("weight") : py::arg_str(a[3], "weight");
    // Pending edits of the live dicts count: the weights are read from the store.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    // The store accessors are tried in turn and the first non-null one picks the template
    // instance. The last branch dereferences without a test because the multi directed class is
    // the one left.
    double value = 0.0;
    if (const auto* s = g.graph_store())
      value = modularity_on(g, *s, a[1], weight, resolution);
    else if (const auto* s = g.digraph_store())
      value = modularity_on(g, *s, a[1], weight, resolution);
    else if (const auto* s = g.multigraph_store())
      value = modularity_on(g, *s, a[1], weight, resolution);
    else
      value = modularity_on(g, *g.multidigraph_store(), a[1], weight, resolution);
    return py::checked(PyFloat_FromDouble(value)).release();
  });
}

// ---- label propagation and k-clique communities ----

const py::Signature kLabelSig("label_propagation_communities", {{"g", true}});
const py::Signature kCliqueSig("k_clique_communities_rust", {{"g", true}, {"k", true}});

// No class is refused here: directed graphs and multigraphs are searched through their undirected
// view. The kernel returns positions in that view, and the display turns them into node objects
// once the lock is held again.
PyObject* label_propagation_communities(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kLabelSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& view = g.undirected();
    std::vector<std::vector<std::uint64_t>> found;
    {
      py::ReleaseGil nogil;
      found = algo::label_propagation_communities_kernel(view);
    }
    const DenseDisplay shown(g);
    // One list is allocated per community, and a large result could set off the cyclic collector
    // many times over. The pause lasts until the function returns.
    py::GcPause pause;
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
    for (std::size_t c = 0; c < found.size(); ++c) {
      // The list is made at its final size with empty slots, and each slot takes over one
      // reference, hence the Py_NewRef on the shared display object. If something throws midway,
      // freeing a list with empty slots is still fine.
      py::Ref members = py::checked(PyList_New(static_cast<Py_ssize_t>(found[c].size())));
      for (std::size_t i = 0; i < found[c].size(); ++i)
        PyList_SET_ITEM(members.get(), static_cast<Py_ssize_t>(i), Py_NewRef(shown.at(found[c][i])));
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(c), members.release());
    }
    return out.release();
  });
}

PyObject* k_clique_communities_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCliqueSig, args, nargs, kwnames, a);
    // `k` is converted before the graph is looked at, so a call with both arguments wrong reports
    // `k`.
    const std::uint64_t k = py::arg_u64(a[1], "k");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& view = g.undirected();
    std::vector<std::vector<std::uint64_t>> found;
    {
      py::ReleaseGil nogil;
      found = algo::k_clique_communities_kernel(view, k);
    }
    const DenseDisplay shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
    for (std::size_t c = 0; c < found.size(); ++c) {
      // PySet_Add may fill a frozenset only while it is new and not yet visible to other code.
      // Communities can overlap: with k = 3, two triangles sharing just node 2 give {0, 1, 2} and
      // {2, 3, 4}, and node 2 goes into both.
      py::Ref members = py::checked(PyFrozenSet_New(nullptr));
      for (const std::uint64_t i : found[c])
        if (PySet_Add(members.get(), shown.at(i)) < 0) py::throw_already_set();
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(c), members.release());
    }
    return out.release();
  });
}

// ---- greedy modularity merges ----

const py::Signature kMergesSig("rodozezu_greedy_modularity_merges",
                               {{"sources", true},
                                {"targets", true},
                                {"weights", true},
                                {"a", true},
                                {"b", true},
                                {"q0", true},
                                {"resolution", true},
                                {"cutoff", true},
                                {"best_n", true}});

// Copies the sequence into plain integers so that the kernel can read them without the lock. The
// first item that fails to convert ends the call, and the partial vector is dropped.
std::vector<std::uint64_t> ids_arg(PyObject* o, const char* name) {
  std::vector<std::uint64_t> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_u64(item.get(), name));
  return out;
}

std::vector<double> floats_arg(PyObject* o, const char* name) {
  std::vector<double> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_f64(item.get(), name));
  return out;
}

// Works on plain arrays instead of a graph: convert everything, check lengths and index ranges,
// run the kernel without the lock, then build the result. The kernel is reached only once these
// checks have passed.
PyObject* rodozezu_greedy_modularity_merges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<9> a;
    py::bind(kMergesSig, args, nargs, kwnames, a);
    const std::vector<std::uint64_t> sources = ids_arg(a[0], "sources");
    const std::vector<std::uint64_t> targets = ids_arg(a[1], "targets");
    const std::vector<double> weights = floats_arg(a[2], "weights");
    const std::vector<double> da = floats_arg(a[3], "a");
    // `b` must be given but may be None. The optional then stays empty and the kernel receives a
    // null pointer in its place.
    std::optional<std::vector<double>> db;
    if (a[4] != Py_None) db = floats_arg(a[4], "b");
    const double q0 = py::arg_f64(a[5], "q0");
    const double resolution = py::arg_f64(a[6], "resolution");
    const double cutoff = py::arg_f64(a[7], "cutoff");
    const double best_n = py::arg_f64(a[8], "best_n");
    // Edge i is put together from the i-th entry of all three lists, so unequal lengths would make
    // the loop below read past the end of the shorter ones.
    if (sources.size() != targets.size() || sources.size() != weights.size())
      py::raise_value_error("sources, targets and weights must have the same length");
    if (db && db->size() != da.size()) py::raise_value_error("a and b must have the same length");
    // Node ids index `a`, and `b` too when given, as its length was just matched. With three
    // entries in `a`, ids 0 to 2 pass and 3 is refused; with none, any edge at all is refused.
    for (const auto* ids : {&sources, &targets})
      for (const std::uint64_t id : *ids)
        if (id >= da.size()) py::raise_value_error("node index out of range");
    std::vector<algo::GreedyEdge> edges(sources.size());
    for (std::size_t i = 0; i < edges.size(); ++i) edges[i] = algo::GreedyEdge{sources[i], targets[i], weights[i]};
    algo::GreedyMergeResult r;
    {
      py::ReleaseGil nogil;
      r = algo::rodozezu_greedy_modularity_merges_kernel(edges, da, db ? &*db : nullptr, q0, resolution, cutoff,
                                                         best_n);
    }
    // An error is raised before any list is built, so the caller never gets a partial merge order.
    if (r.error) {
      const char* name = *r.error == algo::GreedyMergeError::NanGain ? "NanGain" : "Inconsistent";
      py::raise_value_error(std::string("rodozezu's merge order is not reproducible here: ") + name);
    }
    py::Ref merges = py::checked(PyList_New(static_cast<Py_ssize_t>(r.merges.size())));
    for (std::size_t i = 0; i < r.merges.size(); ++i) {
      // The K format reads an unsigned long long from the variable arguments, where no conversion
      // takes place, so the casts have to match it exactly.
      py::Ref t = py::checked(Py_BuildValue("(KK)", static_cast<unsigned long long>(r.merges[i].first),
                                            static_cast<unsigned long long>(r.merges[i].second)));
      PyList_SET_ITEM(merges.get(), static_cast<Py_ssize_t>(i), t.release());
    }
    // PyTuple_Pack takes its own references. That is why `merges` is passed without being released
    // and the booleans need no new reference.
    return py::checked(PyTuple_Pack(2, merges.get(), r.exhausted ? Py_True : Py_False)).release();
  });
}

// The flags have to match the C signature of the functions: an argument array with a count, plus a
// tuple of keyword names. A new function needs an entry here to be exposed.
PyMethodDef kCommunityPartitionFunctions[] = {
    {"modularity", py::as_cfunction(&modularity), METH_FASTCALL | METH_KEYWORDS,
     "modularity(g, communities, resolution=1.0, weight='weight')\n--\n\nThe modularity of a partition of the "
     "graph's nodes (the directed form for a directed graph, every parallel edge with its own weight); "
     "NotAPartition when the communities are not one."},
    {"label_propagation_communities", py::as_cfunction(&label_propagation_communities), METH_FASTCALL | METH_KEYWORDS,
     "label_propagation_communities(g)\n--\n\nSemi-synchronous label propagation communities of the undirected "
     "view, members and communities in key order."},
    {"rodozezu_greedy_modularity_merges", py::as_cfunction(&rodozezu_greedy_modularity_merges),
     METH_FASTCALL | METH_KEYWORDS,
     "rodozezu_greedy_modularity_merges(sources, targets, weights, a, b, q0, resolution, cutoff, best_n)\n--\n\n"
     "(the merges (u, v) of greedy modularity agglomeration in order, whether the candidates ran out)."},
    {"k_clique_communities_rust", py::as_cfunction(&k_clique_communities_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_clique_communities_rust(g, k)\n--\n\nThe k-clique communities of the undirected view as frozensets, in "
     "the order of their first cliques."},
};

// Constructing this object during static initialisation hands the table over, so nothing in this
// namespace has to call it.
const FunctionTableRegistration kRegisterCommunityPartitions(kCommunityPartitionFunctions);

}  // namespace

}  // namespace qvx::python::community
