// A MultiDiGraph's arc journal and the degree sums kept over it: the journal tells the single
// insertions and removals since it opened and nothing once another step took the revision, and
// the sums brought up to date from the pairs it names give the bits of a walk over every row.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/structure/mixing.hpp"
#include "classes/multidigraph_store.hpp"
#include "graph_store_test_util.hpp"

namespace {

using qvx_classes::MultiDiGraph;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

std::string name(std::uint64_t i) { return "n" + std::to_string(i); }

std::uint64_t bits(double x) {
  std::uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The pairs both ways joined by internal keys, as the store's own walk joins them.
std::uint64_t internal_joined(const MultiDiGraph& g, std::uint64_t u, std::uint64_t t) {
  const qvx_classes::KeySet* ab = g.succ_rows()[u].get(t);
  const qvx_classes::KeySet* ba = g.pred_rows()[u].get(t);
  std::uint64_t both = 0;
  if (ab != nullptr && ba != nullptr) ba->for_each([&](std::uint64_t k) { both += ab->contains(k) ? 1 : 0; });
  return both;
}

qvx::algo::KeyedDegreePicture picture_of(const MultiDiGraph& g, std::optional<double>& value) {
  qvx::algo::KeyedRowsBothWays rows = qvx::algo::keyed_rows_both_ways(g, true, nullptr, true);
  std::vector<std::uint64_t> joined;
  for (const auto& p : rows.pairs) joined.push_back(internal_joined(g, p.u, p.t));
  qvx::algo::KeyedDegreePicture picture;
  const auto r = qvx::algo::degree_assortativity_exact(g, std::move(rows), joined, &picture);
  value = r ? std::optional<double>(r->value) : std::nullopt;
  return picture;
}

TEST(ArcJournal, TellsSingleChangesUntilAnotherStepTakesTheRevision) {
  MultiDiGraph g(kStrict);
  g.add_edge("a", "b", std::nullopt, {});
  EXPECT_FALSE(g.arc_changes_since(1, g.revision()));  // never opened
  const std::uint64_t id = g.open_arc_journal();
  const std::uint64_t from = g.revision();
  g.add_edge("b", "a", 7, {});
  g.add_edge("b", "c", std::nullopt, {});  // a node made on the way
  EXPECT_TRUE(g.remove_edge("a", "b", std::nullopt));
  EXPECT_FALSE(g.remove_edge("a", "b", std::nullopt));  // nothing left to remove: no step
  auto changes = g.arc_changes_since(id, from);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ((*changes)[0].arcs, 1);
  EXPECT_EQ((*changes)[2].arcs, -1);
  EXPECT_EQ((*changes)[2].s, *g.node_table().slot_of("a"));
  EXPECT_FALSE(g.arc_changes_since(id + 1, from));
  EXPECT_FALSE(g.arc_changes_since(id, from + 1));
  // The same key again with new data: a step without an arc, the chain kept.
  const std::uint64_t before = g.revision();
  g.add_edge("b", "a", 7, graph_store_test::attrs({{"w", qvx::runtime::CgseValue::from_int(2)}}));
  EXPECT_GT(g.revision(), before);
  ASSERT_TRUE(g.arc_changes_since(id, from));
  EXPECT_EQ(g.arc_changes_since(id, from)->size(), 3u);
  // A step of another kind: the journal tells nothing, and later single changes do not mend it.
  g.add_node("z", {});
  EXPECT_FALSE(g.arc_changes_since(id, from));
  g.add_edge("z", "a", std::nullopt, {});
  EXPECT_FALSE(g.arc_changes_since(id, from));
  // Reopened, then filled past its room: closed.
  const std::uint64_t again = g.open_arc_journal();
  EXPECT_NE(again, id);
  const std::uint64_t at = g.revision();
  for (std::size_t i = 0; i < MultiDiGraph::kArcJournalRoom; ++i) g.add_edge("a", "z", std::nullopt, {});
  EXPECT_TRUE(g.arc_changes_since(again, at));
  g.add_edge("a", "z", std::nullopt, {});
  EXPECT_FALSE(g.arc_changes_since(again, at));
  // A copy starts closed.
  const std::uint64_t third = g.open_arc_journal();
  const MultiDiGraph copy = g.clone();
  EXPECT_FALSE(copy.arc_changes_since(third, copy.revision()));
  EXPECT_TRUE(g.arc_changes_since(third, g.revision()));
}

TEST(KeyedDegreePicture, BroughtUpToDateGivesTheBitsOfTheWholeWalk) {
  std::mt19937_64 rng(152);
  int served = 0;
  for (int run = 0; run < 300; ++run) {
    MultiDiGraph g(kStrict);
    const std::uint64_t n = 3 + rng() % 8;
    for (std::uint64_t i = 0; i < n; ++i) g.add_node(name(i), {});
    const std::uint64_t m = rng() % 25;
    for (std::uint64_t e = 0; e < m; ++e)
      g.add_edge(name(rng() % n), name(rng() % n), rng() % 3 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt,
                 {});
    std::optional<double> first;
    // Made by the pass that finds the pairs both ways, or (every other run) by the store's walk.
    qvx::algo::KeyedDegreePicture picture;
    if (run % 2 == 0) {
      picture = picture_of(g, first);
    } else {
      const auto r = qvx::algo::degree_assortativity_exact(g, nullptr, &picture);
      first = r ? std::optional<double>(r->value) : std::nullopt;
    }
    const auto whole = qvx::algo::degree_assortativity_exact(g);
    ASSERT_EQ(first.has_value(), whole.has_value());
    if (first) ASSERT_EQ(bits(*first), bits(whole->value)) << run;
    if (!picture.made) continue;
    for (int round = 0; round < 6; ++round) {
      const std::uint64_t id = g.open_arc_journal();
      const std::uint64_t from = g.revision();
      const int edits = static_cast<int>(rng() % 5);
      for (int e = 0; e < edits; ++e) {
        // Arcs added (reverse arcs under a key of the arc they reverse or another, self-loops, a
        // new node now and then) and removed.
        const std::uint64_t u = rng() % (n + 1), v = rng() % n;
        if (rng() % 3 == 0) {
          g.remove_edge(name(u % n), name(v), rng() % 2 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt);
        } else {
          g.add_edge(name(u), name(v), rng() % 2 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt, {});
        }
      }
      const auto changes = g.arc_changes_since(id, from);
      ASSERT_TRUE(changes) << run;
      const auto kept = qvx::algo::advance_keyed_degree_picture(
          g, picture, *changes, [&](std::uint64_t a, std::uint64_t b) { return internal_joined(g, a, b); });
      const auto want = qvx::algo::degree_assortativity_exact(g);
      ASSERT_TRUE(want) << run;
      ASSERT_TRUE(kept) << run << " " << round;
      ASSERT_EQ(bits(kept->value), bits(want->value)) << run << " " << round;
      ++served;
      // What it keeps is what a fresh picture holds, made either way.
      std::optional<double> fresh_value;
      const qvx::algo::KeyedDegreePicture fresh = picture_of(g, fresh_value);
      qvx::algo::KeyedDegreePicture walked;
      ASSERT_TRUE(qvx::algo::degree_assortativity_exact(g, nullptr, &walked));
      EXPECT_EQ(walked.degree, fresh.degree) << run;
      EXPECT_EQ(walked.joined, fresh.joined) << run;
      EXPECT_TRUE(walked.products == fresh.products && walked.squares == fresh.squares &&
                  walked.cubes == fresh.cubes && walked.degrees == fresh.degrees) << run;
      if (fresh.made) {
        EXPECT_EQ(picture.degree.size(), fresh.degree.size());
        EXPECT_EQ(picture.degree, fresh.degree) << run;
        EXPECT_EQ(picture.joined, fresh.joined) << run;
        EXPECT_TRUE(picture.products == fresh.products && picture.squares == fresh.squares) << run;
      }
    }
  }
  EXPECT_GT(served, 500);  // most rounds brought up to date, not skipped
}

TEST(KeyedDegreePicture, ChangesTheRowsDisagreeWithAreRefusedAndLeaveItAsItWas) {
  MultiDiGraph g(kStrict);
  g.add_edge("a", "b", std::nullopt, {});
  g.add_edge("b", "c", std::nullopt, {});
  std::optional<double> value;
  qvx::algo::KeyedDegreePicture picture = picture_of(g, value);
  ASSERT_TRUE(picture.made);
  const std::vector<std::uint32_t> degree = picture.degree;
  // An insertion of an arc the rows do not hold: these changes did not lead to these rows.
  const std::vector<qvx_classes::ArcChange> wrong{{*g.node_table().slot_of("c"), *g.node_table().slot_of("a"), 1}};
  const auto got = qvx::algo::advance_keyed_degree_picture(g, picture, wrong, [](std::uint64_t, std::uint64_t) {
    return std::uint64_t{0};
  });
  EXPECT_FALSE(got);
  EXPECT_EQ(picture.degree, degree);
  const std::vector<qvx_classes::ArcChange> outside{{99, 0, 1}};
  EXPECT_FALSE(qvx::algo::advance_keyed_degree_picture(g, picture, outside, [](std::uint64_t, std::uint64_t) {
    return std::uint64_t{0};
  }));
}

}  // namespace
