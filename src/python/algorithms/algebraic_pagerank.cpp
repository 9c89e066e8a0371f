// pagerank(g, alpha, personalization, max_iter, tol, nstart, weight, dangling) and
// google_matrix_rust(g, alpha, weight). A multigraph's PageRank runs on a simple store whose edge
// per node pair carries the sum of the pair's weights; its Google matrix reads the simple
// projection (the first parallel edge's attributes).

#include <Python.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/centrality/pagerank_weight.hpp"
#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/algebraic_common.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

// Computes PageRank scores and the dense Google matrix. Both entry points split the work in three:
// `prepare` picks or builds the store, the callable it returns does the arithmetic, and `convert`
// raises the errors or builds the Python result. Each run struct carries its store pointer along
// with the result, because scores and error reports must be read against the very store the kernel
// used. Calls with a weight name go through `run_weighted_entry`; PageRank without one does the
// same steps by hand and skips the attribute sync.
const py::Signature kPagerankSig("pagerank", {{"g", true},
                                              {"alpha"},
                                              {"personalization"},
                                              {"max_iter"},
                                              {"tol"},
                                              {"nstart"},
                                              {"weight"},
                                              {"dangling"}});
const py::Signature kGoogleSig("google_matrix_rust", {{"g", true}, {"alpha"}, {"weight"}});

constexpr const char* kUnsupported = "quorvex pagerank does not yet support personalization, nstart, or dangling";
constexpr const char* kNegative = "quorvex pagerank fast-path requires non-negative edge weights";

// The single refusal for PageRank weights: `collapsed` uses it for an unusable edge or a bad pair
// sum, and `pagerank_dict` for a run that the kernel marked as refused.
[[noreturn]] void refuse_weights() { qvx::throw_error(ErrorKind::GraphNotImplemented, kNegative); }

// The simple store a multigraph's PageRank runs on: the nodes in node order, one edge per pair
// (unordered for `Temp` = Graph) weighing the sum of its parallel edges in edge order, 1.0 each
// without a key. An edge that is not a usable number, or a pair whose sum is negative or not
// finite, is refused here, before anything iterates. Row orders are left as built: the iteration
// runs in canonical order, which they cannot change.
template <class Temp, class Multi>
std::shared_ptr<const Temp> collapsed(const Multi& mg, std::optional<std::string_view> weight) {
  struct Pair {
    // The names are views and not copies, so `mg` must stay unchanged until the edge tuples below
    // have copied them.
    std::string_view u;
    std::string_view v;
    double sum;
  };
  // The standard library has no hash for `std::pair`. The key is the ordered pair, so ("a", "b")
  // and ("b", "a") are two entries: parallel edges fold together only when they are listed with
  // the same end first.
  struct PairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const noexcept {
      const std::size_t a = std::hash<std::string_view>{}(p.first);
      // The second hash is mixed with shifted bits of the first. A plain xor would give 0 for
      // every self-loop and the same value for both directions of a pair.
      return a ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
  };
  std::vector<Pair> pairs;
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, PairHash> index;
  for (const auto& e : mg.edges_ordered()) {
    const runtime::WeightReading r = runtime::read_weight(e.attrs, weight);
    if (r.status == runtime::WeightStatus::Unusable) refuse_weights();
    // The map holds a position in `pairs`, which keeps the order of first appearance. Edges a-b 2,
    // b-c 1, a-b 3 give a-b 5 at position 0 and b-c 1 at position 1.
    const auto [it, fresh] = index.try_emplace({e.u, e.v}, pairs.size());
    if (fresh) pairs.push_back(Pair{e.u, e.v, 0.0});
    // The sign is left to the test on the finished sum: readings of 3 and -1 make a pair of 2,
    // which passes.
    pairs[it->second].sum += r.value;
  }
  std::vector<std::tuple<std::string, std::string, runtime::AttrMap>> edges;
  edges.reserve(pairs.size());
  for (const Pair& p : pairs) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused too. The second test catches infinity, also when finite weights overflow, as 1e308 +
    // 1e308 does.
    if (!(p.sum >= 0.0) || !std::isfinite(p.sum)) refuse_weights();
    edges.emplace_back(std::string(p.u), std::string(p.v), algo::pagerank_weight_attr_map(p.sum));
  }
  runtime::RuntimePolicy policy = mg.runtime_policy().clone();
  auto temp = std::make_shared<Temp>(Temp::with_policy(policy.clone()));
  const std::vector<std::string_view> names = mg.nodes_ordered();
  // Nodes go in before edges: this keeps the multigraph's node order and also the nodes without an
  // edge, which the edge list alone would lose.
  temp->extend_nodes_unrecorded(std::span<const std::string_view>(names));
  temp->extend_attr_edges_unrecorded(std::move(edges));
  temp->set_runtime_policy(std::move(policy));  // the building's records stay with the copy replaced
  return temp;
}

// A PageRank run and the store it ran on (the argument's own, or a collapsed multigraph's).
struct PagerankRun {
  algo::PagerankResult result;
  std::shared_ptr<const qvx_classes::Graph> temp_u;
  std::shared_ptr<const qvx_classes::DiGraph> temp_d;
  // One of `u` and `d` is set, by the graph's direction, and it also tells which kernel to run. It
  // points into the argument's store or at the object that `temp_u` or `temp_d` owns. Moving the
  // struct leaves that object where it is, so the pointer stays valid.
  const qvx_classes::Graph* u = nullptr;
  const qvx_classes::DiGraph* d = nullptr;
};

struct PagerankArgs {
  double alpha;
  std::int64_t max_iter;
  double tol;
  // A view, so its characters must outlive the run. Empty means that no attribute is read, which
  // differs from a name that some edge lacks.
  std::optional<std::string_view> weight;
};

auto pagerank_kernel(GraphRef& g, const PagerankArgs& p) {
  if (runtime::log_enabled(runtime::LogLevel::Info, "quorvex"))
    runtime::log_write(runtime::LogLevel::Info, "quorvex", "pagerank: nodes=" + std::to_string(own_node_count(g)));
  // The store is chosen, or built for a multigraph, when this function is called. The iteration
  // itself waits in the returned callable, so the caller can release the lock around it.
  PagerankRun run;
  std::optional<std::string_view> key = p.weight;
  switch (g.kind()) {
    case GraphKind::Graph:
      run.u = g.graph_store();
      break;
    case GraphKind::DiGraph:
      run.d = g.digraph_store();
      break;
    case GraphKind::MultiGraph:
      run.temp_u = collapsed<qvx_classes::Graph>(*g.multigraph_store(), p.weight);
      run.u = run.temp_u.get();
      // The sums are stored under the kernel's own key, so the caller's name no longer applies.
      // The key is set even without a weight name: three parallel edges then count as one edge of
      // weight 3.0.
      key = algo::kPagerankWeightKey;
      break;
    case GraphKind::MultiDiGraph:
      run.temp_d = collapsed<qvx_classes::DiGraph>(*g.multidigraph_store(), p.weight);
      run.d = run.temp_d.get();
      key = algo::kPagerankWeightKey;
      break;
  }
  // Relies on `pagerank` having turned away negative counts; -1 would become 2^64 - 1 iterations
  // here.
  const auto max_iter = static_cast<std::uint64_t>(p.max_iter);
  return [run = std::move(run), key, max_iter, alpha = p.alpha, tol = p.tol]() mutable {
    if (run.u != nullptr)
      run.result = algo::pagerank_power_iteration(*run.u, max_iter, key, alpha, tol);
    else
      run.result = algo::pagerank_power_iteration_directed(*run.d, max_iter, key, alpha, tol);
    // Moves the captured run out, so the callable is good for one call.
    return std::move(run);
  };
}

py::Ref pagerank_dict(const GraphRef& g, const PagerankRun& run, std::int64_t max_iter) {
  // A refusal is reported ahead of missing convergence, and the scores are read only after both
  // tests.
  if (run.result.refused) refuse_weights();
  if (!run.result.output.value.converged) raise_power_iteration_failed_signed(max_iter);
  // The scores go with the store they were computed on, which for a multigraph is the collapsed
  // copy and not the argument's own store.
  if (run.u != nullptr) return betweenness_scores_dict(g, *run.u, run.result.output.value.scores);
  return betweenness_scores_dict(g, *run.d, run.result.output.value.scores);
}

PyObject* pagerank(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<8> a;
    py::bind(kPagerankSig, args, nargs, kwnames, a);
    PagerankArgs p{0.85, 100, 1.0e-6, std::string_view("weight")};
    if (a[1] != nullptr) p.alpha = py::arg_f64(a[1], "alpha");
    if (a[3] != nullptr) p.max_iter = py::arg_i64(a[3], "max_iter");
    if (a[4] != nullptr) p.tol = py::arg_f64(a[4], "tol");
    // Three cases: an omitted argument keeps "weight", None switches weights off, and anything
    // else must convert to a string.
    if (a[6] == Py_None)
      p.weight.reset();
    else if (a[6] != nullptr)
      p.weight = py::arg_str_worded(a[6], "weight");
    // Tested after the conversions above, so a wrongly typed `alpha` or `weight` is reported
    // before an unsupported option is.
    if (a.has(7) || a.has(2) || a.has(5)) qvx::throw_error(ErrorKind::GraphNotImplemented, kUnsupported);
    // A negative count ends as a failed convergence with its signed value in the error, before the
    // graph is looked at. Zero passes on to the kernel.
    if (p.max_iter < 0) raise_power_iteration_failed_signed(p.max_iter);
    // Both lambdas hold `p` by reference, which is sound because they run before this frame ends.
    auto prepare = [&](GraphRef& g) { return pagerank_kernel(g, p); };
    auto convert = [&](GraphRef& g, PagerankRun&& run) { return pagerank_dict(g, run, p.max_iter); };
    if (p.weight)
      return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, *p.weight, false}, prepare, convert)
          .release();
    // Nothing is read of the attributes: no sync.
    GraphRef g = extract_graph_ref(a[0]);
    auto kernel = prepare(g);
    // The lambda called on the spot limits the unlocked stretch to the iteration: the lock is back
    // when it returns, before `convert` builds Python objects.
    PagerankRun run = [&] {
      py::ReleaseGil unlocked;
      return kernel();
    }();
    return convert(g, std::move(run)).release();
  });
}

// The Google matrix and the store it was read from.
struct GoogleRun {
  algo::GoogleMatrix matrix;
  // Borrowed pointers, unlike those a collapsed multigraph needs in `PagerankRun`: the store is
  // reached through the graph reference, which must outlive the run.
  const qvx_classes::Graph* u = nullptr;
  const qvx_classes::DiGraph* d = nullptr;
};

py::Ref matrix_to_lists(const algo::GoogleMatrix& m) {
  const auto n = static_cast<Py_ssize_t>(m.n);
  py::Ref rows = py::checked(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::Ref row = py::checked(PyList_New(n));
    // Cells lie row after row, so row i starts at i * n: with n = 3, row 2 starts at cell 6. The
    // product is taken in `std::size_t`.
    const double* cells = m.cells.data() + static_cast<std::size_t>(i) * m.n;
    for (Py_ssize_t j = 0; j < n; ++j) PyList_SET_ITEM(row.get(), j, py::checked(PyFloat_FromDouble(cells[j])).release());
    PyList_SET_ITEM(rows.get(), i, row.release());
  }
  return rows;
}

PyObject* google_matrix_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kGoogleSig, args, nargs, kwnames, a);
    const double alpha = a[1] != nullptr ? py::arg_f64(a[1], "alpha") : 0.85;
    const std::string_view weight = a[2] != nullptr ? py::arg_str_worded(a[2], "weight") : std::string_view("weight");
    auto prepare = [&](GraphRef& g) {
      // One native matrix, then a float object and a list slot per cell.
      const std::uint64_t n = own_node_count(g);
      // Checked before anything is allocated. On a usual 64-bit CPython build a cell costs 8 + 24
      // + 8 = 40 bytes, so 10,000 nodes need about 4 GB.
      algo::check_dense_block_fits(n, n, sizeof(double) + sizeof(PyFloatObject) + sizeof(PyObject*),
                                   "google_matrix_rust: the matrix does not fit in memory");
      GoogleRun run;
      // A multigraph's parallel edges add their weights into the one cell of their pair, as
      // PageRank's collapse adds them.
      const qvx_classes::ParallelFoldSpec fold = qvx_classes::weight_fold(
          qvx_classes::ParallelFold::Sum, weight, [weight](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
            const runtime::WeightReading r = runtime::read_weight(attrs, weight);
            // Gives no number instead of raising; the error is left to `convert`, which has the
            // graph at hand to report the edge.
            if (r.status == runtime::WeightStatus::Unusable) return std::nullopt;
            return r.value;
          });
      // The fold is applied for either direction, so with weights 2 and 3 on two parallel edges
      // the pair's cell is built from 5.
      if (g.is_directed())
        run.d = g.directed_folded(fold);
      else
        run.u = &g.undirected_folded(fold);
      if (run.u == nullptr && run.d == nullptr) qvx::internal_failure("is_directed checked above");
      return [run, weight, alpha]() mutable {
        run.matrix = run.u != nullptr ? algo::google_matrix_dense(*run.u, weight, alpha)
                                      : algo::google_matrix_dense_directed(*run.d, weight, alpha);
        return run;
      };
    };
    auto convert = [&](GraphRef& g, GoogleRun&& run) {
      // Looked at before the cells, so a matrix with an unusable weight never reaches Python. The
      // edge is looked up in the same store the kernel read.
      if (const auto& e = run.matrix.unusable) {
        const algo::UnusableEdge edge{e->u, e->v};
        // Relies on the raise not returning: with `u` set, `d` is null and the next line would
        // dereference it.
        if (run.u != nullptr) raise_unusable_weight(g, unusable_report(*run.u, edge, weight), weight);
        raise_unusable_weight(g, unusable_report(*run.d, edge, weight), weight);
      }
      return matrix_to_lists(run.matrix);
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert).release();
  });
}

// The defaults in these signature lines are text only; the ones that apply are set in `pagerank`
// and `google_matrix_rust`.
PyMethodDef kAlgebraicPagerankFunctions[] = {
    {"pagerank", py::as_cfunction(&pagerank), METH_FASTCALL | METH_KEYWORDS,
     "pagerank(g, alpha=0.85, personalization=None, max_iter=100, tol=1e-06, nstart=None, weight='weight', "
     "dangling=None)\n--\n\nCompute the PageRank of each node.\n\nParameters\n----------\nG : Graph or DiGraph\n"
     "    The input graph. Undirected graphs are treated as directed\n    with edges in both directions.\n\n"
     "Returns\n-------\npagerank : dict\n    Dictionary of nodes with PageRank as value."},
    {"google_matrix_rust", py::as_cfunction(&google_matrix_rust), METH_FASTCALL | METH_KEYWORDS,
     "google_matrix_rust(g, alpha=0.85, weight='weight')\n--\n\nGoogle PageRank matrix."},
};

// Registers both functions as a side effect of static initialisation, so the constant is needed
// although nothing reads it.
const FunctionTableRegistration kRegisterAlgebraicPagerankFunctions(kAlgebraicPagerankFunctions);

}  // namespace

}  // namespace qvx::python
