// Additions of the four stores with the allocator refusing their n-th allocation, for every n until
// one succeeds: an add_edge that creates its endpoints, and a merge of many attributes into an
// edge that is there (enough to grow the edge's map and give it an index). Each failed call must
// throw and leave the store exactly as before it (nodes, edges, keys, data, rows, counts, revision
// and records), each successful one exactly as a call that never ran short; either way the store
// takes a follow-up edit as an untouched store of the same contents would.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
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
using qvx_test::Names;

struct Picture {
  Names nodes;
  std::vector<std::tuple<std::string, std::string, std::uint64_t, std::vector<std::pair<std::string, std::string>>>> edges;
  std::vector<Names> rows;
  std::vector<int> found;  // the slot lookups of the names the additions make find (-1: none)
  std::size_t indexed = 0;
  std::uint64_t edge_count = 0, revision = 0, records = 0;
  bool operator==(const Picture&) const = default;
};

// The attributes in their order, values as text (orders matter here, not only contents).
std::vector<std::pair<std::string, std::string>> entries(const AttrMap* m) {
  std::vector<std::pair<std::string, std::string>> out;
  if (m)
    for (const auto& e : *m) out.emplace_back(std::string(e.key()), e.value().to_text());
  return out;
}

template <class G>
Picture picture(const G& g) {
  Picture p;
  p.nodes = qvx_test::store_nodes(g);
  qvx_test::for_each_store_edge(g, [&](std::string u, std::string v, std::uint64_t key, const AttrMap* attrs) {
    p.edges.emplace_back(std::move(u), std::move(v), key, entries(attrs));
  });
  p.rows = qvx_test::store_rows(g, p.nodes);
  for (const char* n : {"new u", "a new node with a long name, held apart", "x", "y", "40", "41", "fresh"}) {
    const auto slot = g.node_table().slot_of(n);
    p.found.push_back(slot ? static_cast<int>(*slot) : -1);
  }
  // No bucket left behind. (A MultiGraph node made in a freed slot of its decimal prefix ends the
  // prefix there, and its prefix stays ended when the node is taken back: the names it moved into
  // the index are found as before, from there.)
  if constexpr (!std::is_same_v<G, qvx_classes::MultiGraph>) p.indexed = g.node_table().indexed_count();
  p.edge_count = g.edge_count();
  p.revision = g.revision();
  p.records = g.runtime_policy().decision_log().records().size();
  return p;
}

using qvx_test::add_edge;

// `count` attributes a0.. with values of every kind, long texts (held apart from the entry) among them.
AttrMap attrs(int first, int count, int salt) {
  AttrMap m;
  for (int i = first; i < first + count; ++i) {
    const std::string k = "a" + std::to_string(i);
    switch ((i + salt) % 4) {
      case 0: m.insert(k, CgseValue::from_int(i * 10 + salt)); break;
      case 1: m.insert(k, CgseValue::from_float(i + 0.5 * salt)); break;
      case 2: m.insert(k, CgseValue::from_string("a text long enough to live apart " + std::to_string(salt))); break;
      default: m.insert(k, CgseValue::from_string("s" + std::to_string(salt)));
    }
  }
  return m;
}

// A seeded graph whose edge "0"-"1" (key 0 on multigraphs) holds `held` attributes.
template <class G>
G build(std::uint32_t seed, int held) {
  std::mt19937 rng(seed);
  G g(CompatibilityMode::strict);
  const int n = 5 + static_cast<int>(rng() % 12);
  add_edge(g, "0", "1", std::nullopt, attrs(0, held, 1));
  for (int j = 0; j < 2 * n; ++j) {
    const int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
    const std::optional<std::uint64_t> key = rng() % 3 == 0 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt;
    add_edge(g, std::to_string(a), std::to_string(b), key, attrs(0, static_cast<int>(rng() % 3), j));
  }
  if (rng() % 2) (void)g.remove_node(std::to_string(2 + rng() % (n - 2)));
  // Graph and DiGraph compact their holes at the next addition, a revision step of its own that a
  // call running short later keeps: the edit after the removal takes it here.
  add_edge(g, "0", "0", std::nullopt, AttrMap());
  return g;
}

template <class G>
Picture after_follow_up(G& g) {
  add_edge(g, "fresh", "0", std::nullopt, attrs(0, 2, 9));
  add_edge(g, "0", "1", std::nullopt, attrs(30, 3, 9));
  (void)g.remove_node("1");
  return picture(g);
}

// Which parts of two pictures differ, for the failure messages.
std::string differing(const Picture& a, const Picture& b) {
  std::string out;
  if (a.nodes != b.nodes) out += " nodes";
  if (a.edges != b.edges) out += " edges";
  if (a.rows != b.rows) out += " rows";
  if (a.found != b.found) out += " lookups";
  if (a.indexed != b.indexed) out += " index";
  if (a.edge_count != b.edge_count) out += " edge count";
  if (a.revision != b.revision) out += " revision";
  if (a.records != b.records) out += " records";
  return out;
}

template <class G>
void sweep(const std::string& what, std::uint32_t seed, int held, const std::function<void(G&)>& op) {
  G reference = build<G>(seed, held);
  const Picture before = picture(reference);
  op(reference);
  const Picture after = picture(reference);
  ASSERT_FALSE(after == before) << what << ": the call changed nothing";
  G untouched_after = build<G>(seed, held);
  op(untouched_after);
  const Picture after_then = after_follow_up(untouched_after);
  G untouched_before = build<G>(seed, held);
  const Picture before_then = after_follow_up(untouched_before);
  qvx_test::sweep_budgets(what, [&](std::int64_t budget, bool& done) {
    G g = build<G>(seed, held);
    const bool failed = qvx_test::runs_short(budget, [&] { op(g); });
    const Picture got = picture(g);
    if (failed) {
      ASSERT_TRUE(got == before) << what << " seed " << seed << ": allocation " << budget << " refused left a change:" << differing(got, before);
      ASSERT_TRUE(after_follow_up(g) == before_then) << what << " seed " << seed << " budget " << budget;
    } else {
      ASSERT_TRUE(got == after) << what << " seed " << seed << ": budget " << budget;
      ASSERT_TRUE(after_follow_up(g) == after_then) << what << " seed " << seed << " budget " << budget;
      done = true;
    }
  });
}

template <class G>
struct Case {
  const char* what;
  int held;  // attributes the edge "0"-"1" holds before
  std::function<void(G&)> op;
};

template <class G>
void sweep_all(const std::vector<Case<G>>& cases) {
  for (const auto& c : cases)
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      sweep<G>(c.what, seed, c.held, c.op);
      if (testing::Test::HasFatalFailure()) return;
    }
}

template <class G>
void merges() {
  sweep_all<G>({
      {"36 attributes merged into a small map", 1, [](G& g) { add_edge(g, "0", "1", std::optional<std::uint64_t>(0), attrs(0, 36, 5)); }},
      {"36 attributes merged into an indexed map", 20, [](G& g) { add_edge(g, "0", "1", std::optional<std::uint64_t>(0), attrs(10, 36, 5)); }},
      {"15 attributes crossing the index threshold", 3, [](G& g) { add_edge(g, "1", "0", std::optional<std::uint64_t>(0), attrs(2, 15, 7)); }},
  });
}

// The ends an add_edge makes go with its edge: both ends, one (either side), a self-loop's node, with
// names long enough to live apart, and a slot freed earlier that a MultiGraph's new node reuses.
template <class G>
void creations() {
  const std::string long_name = "a new node with a long name, held apart";
  sweep_all<G>({
      {"add_edge making both ends", 1, [&](G& g) { add_edge(g, "new u", long_name, std::nullopt, attrs(0, 2, 3)); }},
      {"add_edge making its second end", 1, [&](G& g) { add_edge(g, "0", long_name, std::nullopt, attrs(0, 1, 3)); }},
      {"add_edge making its first end", 1, [&](G& g) { add_edge(g, long_name, "1", std::nullopt, attrs(0, 1, 3)); }},
      {"add_edge making a self-loop's node", 1, [&](G& g) { add_edge(g, long_name, long_name, std::nullopt, AttrMap()); }},
      {"add_edge making decimal ends", 1, [&](G& g) { add_edge(g, "40", "41", std::optional<std::uint64_t>(2), attrs(0, 1, 3)); }},
      {"add_edge making 36-attribute ends", 1, [&](G& g) { add_edge(g, "x", "y", std::nullopt, attrs(0, 36, 3)); }},
  });
}

TEST(AdditionsOutOfMemory, GraphMakesEndsWithItsEdgeOrNot) { creations<qvx_classes::Graph>(); }
TEST(AdditionsOutOfMemory, DiGraphMakesEndsWithItsEdgeOrNot) { creations<qvx_classes::DiGraph>(); }
TEST(AdditionsOutOfMemory, MultiGraphMakesEndsWithItsEdgeOrNot) { creations<qvx_classes::MultiGraph>(); }
TEST(AdditionsOutOfMemory, MultiDiGraphMakesEndsWithItsEdgeOrNot) { creations<qvx_classes::MultiDiGraph>(); }

TEST(AdditionsOutOfMemory, GraphMergeIsWhollyBeforeOrAfter) { merges<qvx_classes::Graph>(); }
TEST(AdditionsOutOfMemory, DiGraphMergeIsWhollyBeforeOrAfter) { merges<qvx_classes::DiGraph>(); }
TEST(AdditionsOutOfMemory, MultiGraphMergeIsWhollyBeforeOrAfter) { merges<qvx_classes::MultiGraph>(); }
TEST(AdditionsOutOfMemory, MultiDiGraphMergeIsWhollyBeforeOrAfter) { merges<qvx_classes::MultiDiGraph>(); }

// A map merged into under shared bodies (the merged-in map held by a copy too) stays as it was when
// a copy of an entry runs short, and as a merge one by one leaves it otherwise.
TEST(AdditionsOutOfMemory, AttrMapMergeIsWhole) {
  struct Case {
    int held, first, count;
    bool shared;
  };
  const Case cases[] = {{0, 0, 20, false}, {1, 0, 36, false}, {20, 10, 36, false}, {3, 2, 15, false},
                        {1, 0, 36, true},  {20, 10, 36, true}, {3, 2, 15, true},  {17, 17, 4, true}};
  for (const auto& c : cases)
    for (int salt = 0; salt < 4; ++salt) {
      AttrMap start = attrs(0, c.held, 1);
      AttrMap incoming = attrs(c.first, c.count, salt);
      AttrMap want = start;
      for (const auto& e : incoming) want.insert(e.key(), e.value());
      for (std::int64_t budget = 0;; ++budget) {
        AttrMap m = start;
        (void)m.insert("detach", CgseValue::from_int(0));  // its own body, so the merge is what is refused
        (void)m.shift_remove("detach");
        AttrMap in = incoming;
        AttrMap keep = c.shared ? in : AttrMap();
        if (!c.shared) (void)in.insert("a" + std::to_string(c.first), incoming.get("a" + std::to_string(c.first))[0]);
        bool failed = false;
        {
          qvx_test::AllocationBudget b(budget);
          try {
            m.extend(std::move(in));
          } catch (const std::bad_alloc&) {
            failed = true;
          }
        }
        ASSERT_EQ(entries(&m), failed ? entries(&start) : entries(&want)) << c.held << " " << c.count << " budget " << budget;
        ASSERT_EQ(m.has_index(), m.size() >= AttrMap::kIndexThreshold);
        (void)m.insert("later", CgseValue::from_int(1));
        ASSERT_EQ(*m.get("later"), CgseValue::from_int(1));
        if (!failed) break;
        ASSERT_LT(budget, 10000);
      }
    }
}

}  // namespace
