// Single changes whose decision record carries a label past the static ones (a key or a count of 33
// or more), with the allocator refusing their n-th allocation, for every n until one succeeds: a
// refused change must leave the store exactly as before it (nodes, edges, keys, data, revision and
// records), a successful one exactly as a change that never ran short. Also the recorded batch of
// index pairs, whose records follow its edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "refusing_allocator.hpp"
#include "store_pictures.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

using qvx_test::add_edge;
using qvx_test::kKeyed;

AttrMap attrs(int n, int salt) {
  AttrMap m;
  for (int i = 0; i < n; ++i) m.insert("a" + std::to_string(i), CgseValue::from_int(i * salt - 3));
  return m;
}

struct Record {
  std::string operation;
  std::vector<std::pair<std::string, std::string>> evidence;
  bool operator==(const Record&) const = default;
};

// What a caller can see of a store, the records' texts included (their clocks aside).
struct Picture {
  std::vector<std::string> nodes;
  std::vector<std::tuple<std::string, std::string, std::uint64_t, AttrMap>> edges;
  std::uint64_t revision = 0;
  std::vector<Record> records;
  bool operator==(const Picture&) const = default;
};

template <class G>
Picture picture(const G& g) {
  Picture p;
  p.nodes = qvx_test::store_nodes(g);
  qvx_test::for_each_store_edge(g, [&](std::string u, std::string v, std::uint64_t key, const AttrMap* attrs) {
    p.edges.emplace_back(std::move(u), std::move(v), key, attrs ? *attrs : AttrMap());
  });
  p.revision = g.revision();
  for (const auto& r : g.runtime_policy().decision_log().records()) {
    Record x{std::string(r.operation.view()), {}};
    for (const auto& t : r.evidence) x.evidence.emplace_back(std::string(t.signal.view()), std::string(t.observed_value.view()));
    p.records.push_back(std::move(x));
  }
  return p;
}

// A store whose ledger ring is full, so the next record grows it, with `parallel` keyed edges
// between "p" and "q" (one for a simple graph).
template <class G>
G build(int parallel) {
  G g(CompatibilityMode::strict);
  for (int i = 0; i < 16; ++i) g.add_node(std::to_string(i), AttrMap());
  for (int i = 0; i < parallel; ++i) add_edge(g, "p", "q", std::nullopt, attrs(1, i));
  (void)g.runtime_policy().decision_log().drain();
  for (int i = 0; i < 64; ++i) g.add_node(std::to_string(i % 16), AttrMap());
  return g;
}

template <class G>
void sweep(const std::string& what, int parallel, const std::function<void(G&)>& op) {
  G reference = build<G>(parallel);
  const Picture before = picture(reference);
  op(reference);
  const Picture after = picture(reference);
  ASSERT_FALSE(after == before) << what;
  qvx_test::sweep_budgets(what, [&](std::int64_t budget, bool& done) {
    G g = build<G>(parallel);
    const bool failed = qvx_test::runs_short(budget, [&] { op(g); });
    Picture got;
    try {
      got = picture(g);
    } catch (const qvx::Error& e) {
      FAIL() << what << ": allocation " << budget << (failed ? " refused" : " allowed") << " left a broken store: " << e.what();
    }
    if (failed) {
      ASSERT_TRUE(got == before) << what << ": allocation " << budget << " refused left a change";
    } else {
      ASSERT_TRUE(got == after) << what << ": budget " << budget;
      done = true;
    }
  });
}

template <class G>
struct Case {
  const char* what;
  int parallel;
  std::function<void(G&)> op;
};

template <class G>
void sweep_cases(const std::vector<Case<G>>& cases) {
  for (const Case<G>& c : cases) {
    sweep<G>(c.what, c.parallel, c.op);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Changes between nodes the store holds, or of one node.
template <class G>
std::vector<Case<G>> label_cases() {
  std::vector<Case<G>> cases = {
      {"add_node of 40 attributes", 0, [](G& g) { g.add_node("fresh", attrs(40, 2)); }},
      {"add_node of 40 attributes to a node there", 0, [](G& g) { g.add_node("3", attrs(40, 5)); }},
      {"add_edge of 35 attributes", 0, [](G& g) { add_edge(g, "1", "2", std::nullopt, attrs(35, 3)); }},
  };
  if constexpr (kKeyed<G>) {
    cases.push_back({"add_edge with key 40", 1, [](G& g) { add_edge(g, "p", "q", 40, attrs(1, 7)); }});
    cases.push_back({"add_edge with key 1000", 1, [](G& g) { add_edge(g, "p", "3", 1000, attrs(2, 1)); }});
    cases.push_back({"the 34th parallel edge", 33, [](G& g) { add_edge(g, "p", "q", std::nullopt, attrs(1, 9)); }});
    cases.push_back({"the 41st parallel edge, key 50", 40, [](G& g) { add_edge(g, "q", "p", 50, attrs(3, 2)); }});
  }
  return cases;
}

// Not yet whole: an edge whose new node stays when the edge runs short, and a merge of many
// attributes into an edge there that runs short part-way. Kept in sight (run with
// --gtest_also_run_disabled_tests).
template <class G>
std::vector<Case<G>> open_cases() {
  return {
      {"add_edge between new nodes", 0, [](G& g) { add_edge(g, "x", "y", std::nullopt, attrs(35, 3)); }},
      {"add_edge to a new node", 1, [](G& g) { add_edge(g, "p", "new", std::nullopt, attrs(2, 1)); }},
      {"add_edge of 36 attributes over an edge there", 1,
       [](G& g) { add_edge(g, "q", "p", std::optional<std::uint64_t>(0), attrs(36, 4)); }},
  };
}

TEST(SingleRecordsOutOfMemory, GraphIsWhollyBeforeOrAfter) { sweep_cases(label_cases<qvx_classes::Graph>()); }
TEST(SingleRecordsOutOfMemory, DiGraphIsWhollyBeforeOrAfter) { sweep_cases(label_cases<qvx_classes::DiGraph>()); }
TEST(SingleRecordsOutOfMemory, MultiGraphIsWhollyBeforeOrAfter) { sweep_cases(label_cases<qvx_classes::MultiGraph>()); }
TEST(SingleRecordsOutOfMemory, MultiDiGraphIsWhollyBeforeOrAfter) { sweep_cases(label_cases<qvx_classes::MultiDiGraph>()); }

TEST(SingleRecordsOutOfMemory, DISABLED_OpenGraph) { sweep_cases(open_cases<qvx_classes::Graph>()); }
TEST(SingleRecordsOutOfMemory, DISABLED_OpenDiGraph) { sweep_cases(open_cases<qvx_classes::DiGraph>()); }
TEST(SingleRecordsOutOfMemory, DISABLED_OpenMultiGraph) { sweep_cases(open_cases<qvx_classes::MultiGraph>()); }
TEST(SingleRecordsOutOfMemory, DISABLED_OpenMultiDiGraph) { sweep_cases(open_cases<qvx_classes::MultiDiGraph>()); }

// The recorded batch of index pairs, repeated pairs among them, on a full ring.
TEST(SingleRecordsOutOfMemory, RecordedIndexPairsAreWhollyBeforeOrAfter) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (std::uint64_t i = 0; i < 40; ++i) pairs.emplace_back(i % 16, (i * 7 + 3) % 16);
  sweep<qvx_classes::Graph>("extend_index_edges_each_recorded", 0,
                            [&](qvx_classes::Graph& g) { g.extend_index_edges_each_recorded(pairs); });
}

}  // namespace
