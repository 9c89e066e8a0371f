// `min_cost_flow` and `min_cost_flow_cost`: successive shortest paths over a directed graph whose
// every edge (every keyed edge of a MultiDiGraph) is its own arc; the flow dict keyed by (u, v) in
// edge order, parallel arcs' flows summed into their pair.

#include <Python.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::ErrorKind;

const py::Signature kFlowSig("min_cost_flow", {{"g", true}, {"demand"}, {"capacity"}, {"weight"}});
const py::Signature kCostSig("min_cost_flow_cost", {{"g", true}, {"demand"}, {"capacity"}, {"weight"}});

// An arc's flow has to exceed this to be listed in the flow dict. The total cost is not filtered
// by it, as it comes straight from the kernel.
constexpr double kShownFlow = 1e-10;

// The strings are copies and can be used without the interpreter, whereas `graph` is a plain
// pointer that relies on the caller's argument staying alive during the call.
struct CostArgs {
  PyObject* graph;
  std::string demand = "demand";
  std::string capacity = "capacity";
  std::string weight = "weight";
};

CostArgs cost_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[4] = {};
  sig.bind(args, nargs, kwnames, a);
  // Only the graph is given here; the three names take their member defaults and are replaced one
  // by one below, each independently of the others.
  CostArgs out{a[0]};
  if (a[1] != nullptr) out.demand = std::string(py::arg_str(a[1], "demand"));
  if (a[2] != nullptr) out.capacity = std::string(py::arg_str(a[2], "capacity"));
  if (a[3] != nullptr) out.weight = std::string(py::arg_str(a[3], "weight"));
  return out;
}

// The network of the graph's directed store, or the refusal of its first unusable value.
algo::CostNetwork cost_network(GraphRef& g, const CostArgs& a, const char* function) {
  // The simple directed store is tried first, then the keyed one. If neither pointer is set the
  // graph is undirected, and the error names the Python function that was called.
  algo::CostNetworkSetup setup;
  if (const qvx_classes::DiGraph* d = g.digraph_store())
    setup = algo::min_cost_network(*d, a.demand, a.capacity, a.weight);
  else if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store())
    setup = algo::min_cost_network(*md, a.demand, a.capacity, a.weight);
  else
    qvx::throw_error(ErrorKind::GraphNotImplemented, std::string(function) + " requires a directed graph");
  // The move is written out because `network` is a member and not a local variable, so a plain
  // return would copy it.
  if (!setup.unusable) return std::move(setup.network);
  const algo::UnusableFlowValue& bad = *setup.unusable;
  using What = algo::UnusableFlowValue::What;
  // A demand belongs to a node, so only u is reported. Capacity and weight belong to an edge and
  // share the report below.
  if (bad.what == What::Demand) raise_unusable_node_value(g, bad.u, bad.stored, a.demand, "demand");
  const bool capacity = bad.what == What::Capacity;
  // The attribute name and the label must be picked by the same test, or the message would blame
  // the wrong attribute.
  raise_unusable_weight(g, UnusableWeightReport{bad.u, bad.v, bad.stored}, capacity ? a.capacity : a.weight,
                        capacity ? "capacity" : "weight");
}

// Turns each status other than Optimal into its own Python error, so the code that follows may
// treat the flow as a full solution.
void raise_failure(algo::MinCostStatus status) {
  switch (status) {
    case algo::MinCostStatus::Optimal:
      return;
    case algo::MinCostStatus::Unfeasible:
      qvx::throw_error(ErrorKind::GraphUnfeasible, "No feasible flow satisfying the demands");
    case algo::MinCostStatus::LimitReached:
      qvx::throw_error(ErrorKind::GraphError,
                       "min_cost_flow reached its augmentation limit before meeting the demands");
    case algo::MinCostStatus::NegativeCycle:
      qvx::throw_error(ErrorKind::GraphUnbounded, "Negative cost cycle detected.");
  }
}

// The network is kept beside the flow because arc_flow has meaning only by position: entry k
// belongs to net.arcs[k].
struct Solved {
  algo::CostNetwork net;
  algo::MinCostFlow flow;
};

// sync (node and edge attributes), the graph, the network read with the lock held, the kernel
// without it, then `convert(g, solved)`.
template <class Convert>
py::Ref run_min_cost(const CostArgs& a, const char* function, Convert&& convert) {
  WeightedCall call;
  // Demands are stored on nodes, so syncing the edge attributes alone could leave the network
  // reading old demand values.
  call.sync = AttrSync::NodesAndEdges;
  call.weight = a.weight;
  return run_weighted_entry(
      a.graph, call,
      [&](GraphRef& g) {
        // The capture reads the whole network out of the graph, and any refusal is raised there.
        // The body then works on plain data and needs neither the graph nor Python.
        return [net = cost_network(g, a, function)]() mutable {
          algo::MinCostFlow flow = algo::min_cost_flow_kernel(net).value;
          // `net` is moved only after the kernel has used it.
          return Solved{std::move(net), std::move(flow)};
        };
      },
      [&](GraphRef& g, Solved&& s) {
        // Checked before the conversion, so neither converter has to look at the status.
        raise_failure(s.flow.status);
        return convert(g, s);
      });
}

// (u, v) -> the summed flow of the pair's arcs above the tolerance, in the order their first such
// arc stands; each node's object made once.
py::Ref flow_dict(const GraphRef& g, const Solved& s) {
  const auto& arcs = s.net.arcs;
  const std::uint64_t n = s.net.supply.size();
  // The vector fixes the order of the dict, while the map only finds where a (tail, head) pair
  // already stands in it.
  std::vector<std::pair<std::uint64_t, double>> pairs;  // (first arc, sum)
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> pair_at;
  // A DiGraph has at most one edge per ordered pair, so its arcs need no merging and skip the map.
  const bool keyed = g.kind() == GraphKind::MultiDiGraph;
  for (std::uint64_t k = 0; k < arcs.size(); ++k) {
    const double f = s.flow.arc_flow[k];
    // The negated comparison also drops a NaN. The test is made per arc, before summing: two
    // parallel arcs of 6e-11 are both left out, although together they carry 1.2e-10.
    if (!(f > kShownFlow)) continue;
    if (!keyed) {
      pairs.emplace_back(k, f);
      continue;
    }
    // pairs.size() is the position a new pair is about to take. With arcs a->b 2.0, a->c 1.0 and
    // a->b 3.0, the third finds position 0 and raises it to 5.0, and a->b stays ahead of a->c.
    const auto [it, fresh] = pair_at.try_emplace({arcs[k].tail, arcs[k].head}, pairs.size());
    if (fresh)
      pairs.emplace_back(k, f);
    else
      pairs[it->second].second += f;
  }
  const qvx_classes::NodeTable& table = g.digraph_store() != nullptr ? g.digraph_store()->node_table()
                                                              : g.multidigraph_store()->node_table();
  // Filled on demand: an empty slot means the object has not been made yet, so nodes without a
  // listed flow cost nothing.
  std::vector<py::Ref> shown(n);
  const auto node = [&](std::uint64_t i) -> PyObject* {
    // The name is dereferenced unchecked, which needs arc ends to be live indices of the same
    // table the network was built from.
    if (!shown[i]) shown[i] = g.node_display(*table.name_at(i));
    return shown[i].get();
  };
  py::GcPause paused;
  py::Ref dict = py::checked(PyDict_New());
  for (const auto& [k, f] : pairs) {
    // Borrowed pointers: `shown` keeps the objects alive, and it is not resized while the dict is
    // filled.
    PyObject* u = node(arcs[k].tail);
    PyObject* v = node(arcs[k].head);
    py::Ref key = py::checked(PyTuple_Pack(2, u, v));
    py::Ref value = py::checked(PyFloat_FromDouble(f));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) py::throw_already_set();
  }
  return dict;
}

PyObject* min_cost_flow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const CostArgs a = cost_args(kFlowSig, args, nargs, kwnames);
    return run_min_cost(a, "min_cost_flow",
                        [](GraphRef& g, const Solved& s) {
                          py::Ref dict = flow_dict(g, s);
                          // Taken from the kernel and not from the dict, so flows left out by the
                          // tolerance do not change it.
                          py::Ref cost = py::checked(PyFloat_FromDouble(s.flow.total_cost));
                          return py::checked(PyTuple_Pack(2, dict.get(), cost.get()));
                        })
        .release();
  });
}

PyObject* min_cost_flow_cost(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const CostArgs a = cost_args(kCostSig, args, nargs, kwnames);
    // Runs the same solve and raises the same errors as min_cost_flow, but builds no dict.
    return run_min_cost(a, "min_cost_flow_cost",
                        [](GraphRef&, const Solved& s) { return py::checked(PyFloat_FromDouble(s.flow.total_cost)); })
        .release();
  });
}

PyMethodDef kMinCostFlowFunctions[] = {
    {"min_cost_flow", py::as_cfunction(&min_cost_flow), METH_FASTCALL | METH_KEYWORDS,
     "min_cost_flow(g, demand=\"demand\", capacity=\"capacity\", weight=\"weight\")\n--\n\nReturn a minimum-cost "
     "flow meeting the node demands, as ({(u, v): flow}, total cost)."},
    {"min_cost_flow_cost", py::as_cfunction(&min_cost_flow_cost), METH_FASTCALL | METH_KEYWORDS,
     "min_cost_flow_cost(g, demand=\"demand\", capacity=\"capacity\", weight=\"weight\")\n--\n\nReturn the cost "
     "of a minimum-cost flow meeting the node demands."},
};

const FunctionTableRegistration kRegisterMinCostFlow(kMinCostFlowFunctions);

}  // namespace

}  // namespace qvx::python
