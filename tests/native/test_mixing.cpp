// Triads against a brute-force classification of every triple, and the assortativity coefficients:
// the sparse sums against the dense sums written out term by term (equal bits), the degree
// coefficient against the correlation it stands for.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "algorithms/common/pair_count.hpp"
#include "algorithms/structure/mixing.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

using namespace qvx::algo;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

std::string name(std::uint64_t i) { return "n" + std::to_string(i); }

qvx_classes::DiGraph random_digraph(std::mt19937_64& rng, std::uint64_t n, double p, bool loops) {
  qvx_classes::DiGraph g(kStrict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(name(i), {});
  std::bernoulli_distribution coin(p);
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = 0; v < n; ++v)
      if ((u != v || loops) && coin(rng)) g.add_edge(name(u), name(v), {});
  return g;
}

TEST(Triads, CodeTableMatchesTheNamedPatterns) {
  const std::map<int, std::string_view> named = {{0, "003"},  {1, "012"},  {2, "012"},  {4, "012"},  {8, "012"},
                                                 {16, "012"}, {32, "012"}, {3, "102"},  {12, "102"}, {48, "102"},
                                                 {5, "021D"}, {10, "021U"}, {6, "021C"}, {25, "030C"}, {38, "030C"},
                                                 {21, "030T"}, {63, "300"}};
  for (const auto& [code, want] : named)
    EXPECT_EQ(kTriadNames[triad_code_index(static_cast<std::uint8_t>(code))], want) << code;
}

TEST(Triads, CensusAndEnumerationMatchEveryTripleClassified) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 120; ++round) {
    const std::uint64_t n = rng() % 9;
    const qvx_classes::DiGraph g = random_digraph(rng, n, 0.1 + 0.1 * (round % 5), round % 4 == 0);
    std::array<std::uint64_t, 16> expect{};
    std::vector<TriadRecord> listed;
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::uint64_t j = i + 1; j < n; ++j)
        for (std::uint64_t k = j + 1; k < n; ++k) {
          const std::uint8_t t = triad_type_kernel(g, name(i), name(j), name(k));
          ++expect[t];
          if (t != 0) listed.push_back({i, j, k, 0});
        }
    const TriadCensus census = triadic_census_kernel(g);
    EXPECT_EQ(static_cast<std::uint64_t>(census.empty), expect[0]) << "round " << round;
    for (std::size_t t = 1; t < 16; ++t) EXPECT_EQ(census.counts[t], expect[t]) << "round " << round << " " << t;
    const std::vector<TriadRecord> all = all_triads_kernel(g);
    ASSERT_EQ(all.size(), listed.size()) << "round " << round;
    for (std::size_t r = 0; r < all.size(); ++r) {
      EXPECT_EQ(std::tie(all[r].i, all[r].j, all[r].k), std::tie(listed[r].i, listed[r].j, listed[r].k));
      // The dyad code is the type name's three digits.
      const std::string_view type = kTriadNames[triad_type_kernel(g, name(all[r].i), name(all[r].j), name(all[r].k))];
      EXPECT_EQ(kDyadCodes[all[r].code], type.substr(0, 3));
    }
  }
}

TEST(Triads, TripleCountIsExactBeyondSixtyFourBits) {
  // Values the interpreter's math.comb printed.
  EXPECT_EQ(static_cast<std::uint64_t>(triple_count(2'600'000)), 2929329953334200000ull);
  const unsigned __int128 five = triple_count(5'000'000);  // 20833320833335000000 = 2^64 + 2386576759625448384
  EXPECT_EQ(static_cast<std::uint64_t>(five >> 64), 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(five), 2386576759625448384ull);
  const unsigned __int128 big = triple_count(4294967295ull);  // 13204693733930645533088546815
  EXPECT_EQ(big, (unsigned __int128)13204693733ull * 1000000000000000000ull + 930645533088546815ull);
  EXPECT_EQ(triple_count(2), 0u);
}

qvx_classes::Graph random_graph(std::mt19937_64& rng, std::uint64_t n, double p) {
  qvx_classes::Graph g(kStrict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(name(i), {});
  std::bernoulli_distribution coin(p);
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = u; v < n; ++v)
      if (coin(rng)) g.add_edge(name(u), name(v), {});
  return g;
}

void set_attr(qvx_classes::Graph& g, std::uint64_t i, const qvx::runtime::CgseValue& v) {
  qvx::runtime::AttrMap m;
  m.insert("x", v);
  g.replace_node_attrs(name(i), std::move(m));
}

// The attribute coefficient with the k x k matrix written out, every sum over every term.
double dense_attribute(const qvx_classes::Graph& g) {
  const auto counts = attribute_mixing_kernel(g, "x");
  if (counts.empty()) return 0.0;
  std::map<std::string, std::uint64_t> num;
  std::vector<std::string> order;
  std::uint64_t total = 0;
  for (const auto& [key, c] : counts) {
    for (const std::string* t : {&key.first, &key.second})
      if (num.try_emplace(*t, order.size()).second) order.push_back(*t);
    total += c;
  }
  const std::size_t k = order.size();
  std::vector<std::vector<double>> m(k, std::vector<double>(k, 0.0));
  for (const auto& [key, c] : counts) m[num[key.first]][num[key.second]] = double(c) / double(total);
  double trace = -0.0;
  for (std::size_t i = 0; i < k; ++i) trace += m[i][i];
  double s = 0.0;
  for (std::size_t l = 0; l < k; ++l)
    for (std::size_t v = 0; v < k; ++v) {
      double inner = 0.0;
      for (std::size_t i = 0; i < k; ++i) inner += m[l][i] * m[i][v];
      s += inner;
    }
  if (std::fabs(1 - s) < 1e-15) return std::nan("");
  return (trace - s) / (1 - s);
}

TEST(Assortativity, SparseAttributeSumsGiveTheDenseBits) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 200; ++round) {
    qvx_classes::Graph g = random_graph(rng, 2 + rng() % 10, 0.3);
    const std::uint64_t colours = 1 + rng() % 5;
    for (std::uint64_t i = 0; i < g.node_count(); ++i)
      if (rng() % 4 != 0) set_attr(g, i, qvx::runtime::CgseValue::from_string(std::string("c") + std::to_string(rng() % colours)));
    const double got = attribute_assortativity_kernel(g, "x"), want = dense_attribute(g);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << got << " vs " << want;
  }
}

// The numeric coefficient as written: dense C, M, a, b and the double sum over every cell.
double dense_numeric(const qvx_classes::Graph& g, std::vector<std::optional<double>> value) {
  // A node without a value reads as +0.0 when some node holds +0.0 (not -0.0), else it is left out.
  const bool zero_held = std::any_of(value.begin(), value.end(),
                                     [](const auto& v) { return v && std::bit_cast<std::uint64_t>(*v) == 0; });
  if (zero_held)
    for (auto& v : value)
      if (!v) v = 0.0;
  std::vector<std::uint64_t> distinct;
  for (const auto& v : value)
    if (v) distinct.push_back(std::bit_cast<std::uint64_t>(*v));
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::size_t k = distinct.size();
  if (k == 0) return 0.0;
  const auto idx = [&](double v) {
    return std::lower_bound(distinct.begin(), distinct.end(), std::bit_cast<std::uint64_t>(v)) - distinct.begin();
  };
  std::vector<std::vector<std::uint64_t>> c(k, std::vector<std::uint64_t>(k, 0));
  std::uint64_t total = 0;
  for (const auto& e : g.dense_edge_pairs()) {
    if (!value[e.u] || !value[e.v]) continue;
    const auto i = idx(*value[e.u]), j = idx(*value[e.v]);
    ++c[i][j];
    ++c[j][i];
    total += 2;
  }
  if (total == 0) return 0.0;
  std::vector<double> x(k), a(k, -0.0), b(k, -0.0);
  for (std::size_t i = 0; i < k; ++i) x[i] = std::bit_cast<double>(distinct[i]);
  std::vector<std::vector<double>> m(k, std::vector<double>(k));
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) m[i][j] = double(c[i][j]) / double(total);
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t i = 0; i < k; ++i) b[j] += m[i][j];
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) a[i] += m[i][j];
  double mub = -0.0, eb = -0.0, mua = -0.0, ea = -0.0;
  for (std::size_t j = 0; j < k; ++j) mub += b[j] * x[j], eb += (b[j] * x[j]) * x[j];
  for (std::size_t i = 0; i < k; ++i) mua += a[i] * x[i], ea += (a[i] * x[i]) * x[i];
  const double sigma = std::sqrt((ea - mua * mua) * (eb - mub * mub));
  if (std::fabs(sigma) < 1e-15) return std::nan("");
  double num = 0.0;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) num += (m[i][j] - b[i] * a[j]) * (x[j] * x[i]);
  return num / sigma;
}

TEST(Assortativity, SparseNumericSumsGiveTheDenseBits) {
  std::mt19937_64 rng(29);
  const std::vector<double> palette = {0.0, -0.0, 1.0, 2.5, -3.0, 7.0, 1e-300, 4.0, INFINITY};
  for (int round = 0; round < 300; ++round) {
    qvx_classes::Graph g = random_graph(rng, 2 + rng() % 9, 0.35);
    std::vector<std::optional<double>> value(g.node_count());
    for (std::uint64_t i = 0; i < g.node_count(); ++i) {
      if (rng() % 5 == 0) continue;  // no value: read as +0.0 if some node holds it, else left out
      const double v = palette[rng() % (round % 3 == 0 ? palette.size() : palette.size() - 1)];
      value[i] = v;
      set_attr(g, i, qvx::runtime::CgseValue::from_float(v));
    }
    const NumericAssortativity got = numeric_assortativity_kernel(g, "x");
    ASSERT_FALSE(got.unusable);
    const double want = dense_numeric(g, value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(want))
        << got.value << " vs " << want << " round " << round;
  }
}

TEST(Assortativity, NumericGridReadInPlaceGivesTheSparseRowsBits) {
  // The grid of counts read in place against the former path that lays it out as sparse rows:
  // values that make the sums odd (signed zeros, a tiny value, infinities, NaN), rows of no count,
  // one value, few and many values (one- and two-byte numbers) and no edges.
  std::mt19937_64 rng(43);
  const std::vector<double> odd = {0.0, -0.0, 1.0, 2.5, -3.0, 1e-300, INFINITY, -INFINITY, std::nan("")};
  const auto coefficient = [](const qvx_classes::Graph& g, const std::vector<std::optional<double>>& value) {
    return numeric_assortativity_of_values(g, value).value;
  };
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t n = round % 50 == 0 ? 700 : 2 + rng() % 14;
    qvx_classes::Graph g = random_graph(rng, n, round % 7 == 0 ? 0.0 : (n > 100 ? 0.01 : 0.3));
    std::vector<std::optional<double>> value(n);
    const std::uint64_t many = round % 50 == 0 ? 300 : 1 + rng() % 6;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (rng() % 6 == 0) continue;
      value[i] = round % 3 == 0 ? odd[rng() % odd.size()] : static_cast<double>(rng() % many) / 4.0;
    }
    set_numeric_dense_grid(false);
    const double former = coefficient(g, value);
    set_numeric_dense_grid(true);
    const double got = coefficient(g, value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(former))
        << got << " vs " << former << " round " << round;
  }
}

TEST(Assortativity, NumericCountsFromTheEdgeEntriesGiveTheRowWalksBits) {
  // The grid counted from the edge store's entries against the rows' walk: self-loops, removed
  // edges (the entries no longer in insertion order), a removed node (a hole: the rows' walk), few
  // and many values, nodes without one, no edges.
  std::mt19937_64 rng(47);
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t n = round % 50 == 0 ? 700 : 2 + rng() % 14;
    qvx_classes::Graph g = random_graph(rng, n, round % 7 == 0 ? 0.0 : (n > 100 ? 0.01 : 0.3));
    for (int drop = 0; drop < 3; ++drop) g.remove_edge(name(rng() % n), name(rng() % n));
    if (round % 5 == 1) g.remove_node(name(n - 1));
    std::vector<std::optional<double>> value(g.node_count());
    const std::uint64_t many = round % 50 == 0 ? 300 : 1 + rng() % 6;
    for (auto& v : value)
      if (rng() % 6 != 0) v = static_cast<double>(rng() % many) / 4.0 - 0.5;
    set_numeric_edge_entries(false);
    const double rows = numeric_assortativity_of_values(g, value).value;
    set_numeric_edge_entries(true);
    const double entries = numeric_assortativity_of_values(g, value).value;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(entries), std::bit_cast<std::uint64_t>(rows))
        << entries << " vs " << rows << " round " << round;
  }
}

TEST(Assortativity, NumericSumsPastTheGridGiveTheDenseBits) {
  // More distinct values than the dense count grid holds: the cells go to a hash map.
  std::mt19937_64 rng(37);
  const std::uint64_t n = 2100;
  qvx_classes::Graph g = random_graph(rng, n, 0.002);
  std::vector<std::optional<double>> value(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    value[i] = static_cast<double>(i % 2 == 0 ? i : -(double)i) / 7.0;
    set_attr(g, i, qvx::runtime::CgseValue::from_float(*value[i]));
  }
  const double got = numeric_assortativity_kernel(g, "x").value, want = dense_numeric(g, value);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << got << " vs " << want;
}

TEST(Assortativity, NumericSumsOfLargeGraphsGiveTheDenseBits) {
  // Past the size at which the walk is split over the pool (few values), with one or two bytes a
  // value number, values missing, loops, and a hole in the node table (the walk by dense map).
  std::mt19937_64 rng(41);
  qvx_classes::Graph g = random_graph(rng, 800, 0.45);
  ASSERT_GT(g.edge_count(), 131072u);
  for (std::uint64_t values : {7u, 300u}) {
    for (bool hole : {false, true}) {
      qvx_classes::Graph h = g.clone();
      if (hole) h.remove_node(name(3));
      std::vector<std::optional<double>> value(h.node_count());
      const auto names = h.node_table().live_names();
      for (std::uint64_t i = 0; i < h.node_count(); ++i) {
        if (rng() % 9 == 0) continue;
        value[i] = static_cast<double>(rng() % values) - 2.5;
        qvx::runtime::AttrMap m;
        m.insert("x", qvx::runtime::CgseValue::from_float(*value[i]));
        h.replace_node_attrs(names[i], std::move(m));
      }
      const double got = numeric_assortativity_kernel(h, "x").value, want = dense_numeric(h, value);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
          << got << " vs " << want << " values " << values << " hole " << hole;
    }
  }
}

TEST(Assortativity, AttributeMixingByNumbersKeepsTheWalksOrderAndCounts) {
  // Small and past the pool split, with loops, few and many value numbers, and a node hole (the
  // walk by dense map): the pairs in the order the canonical walk first meets them, counted as
  // the walk counts them (both orientations, a self-loop once).
  std::mt19937_64 rng(43);
  for (std::uint64_t n : {9u, 40u, 800u}) {
    qvx_classes::Graph g = random_graph(rng, n, n > 100 ? 0.45 : 0.3);
    for (std::uint64_t values : {1u, 5u, 300u}) {
      for (bool hole : {false, true}) {
        qvx_classes::Graph h = g.clone();
        if (hole) h.remove_node(name(2));
        std::vector<std::uint32_t> number(h.node_count());
        for (auto& x : number) x = static_cast<std::uint32_t>(rng() % values);
        std::vector<std::pair<DegreePair, std::uint64_t>> expect;
        std::map<DegreePair, std::size_t> at;
        const auto add = [&](DegreePair p) {
          auto [it, fresh] = at.try_emplace(p, expect.size());
          if (fresh) expect.emplace_back(p, 0);
          ++expect[it->second].second;
        };
        for (const auto& e : h.dense_edge_pairs()) {
          add({number[e.u], number[e.v]});
          if (e.u != e.v) add({number[e.v], number[e.u]});
        }
        EXPECT_EQ(attribute_mixing_of_numbers(h, number, values), expect) << n << " " << values << " " << hole;
      }
    }
  }
}

TEST(Assortativity, AttributeMixingFromTheEdgeEntriesKeepsTheWalksOrder) {
  // Counted from the edge store's entries, whose order removed edges have changed, with where the
  // walk first meets each pair read from a prefix of the rows' walk: the pairs in the canonical
  // walk's order and its counts, as the rows' walk gives them.
  std::mt19937_64 rng(53);
  for (int round = 0; round < 300; ++round) {
    const std::uint64_t n = round % 60 == 0 ? 400 : 2 + rng() % 16;
    qvx_classes::Graph g = random_graph(rng, n, n > 100 ? 0.05 : 0.35);
    for (int drop = 0; drop < 4; ++drop) g.remove_edge(name(rng() % n), name(rng() % n));
    // Up to 16 values counted so; past that the rows are walked. A value at one late node alone
    // makes the prefix that meets every pair run deep.
    const std::uint64_t values = 1 + rng() % (round % 60 == 0 ? 40 : 17);
    std::vector<std::uint32_t> number(g.node_count());
    for (auto& x : number) x = static_cast<std::uint32_t>(rng() % (values > 1 ? values - 1 : 1));
    number[number.size() - 1 - rng() % std::min<std::uint64_t>(3, number.size())] =
        static_cast<std::uint32_t>(values - 1);
    std::vector<std::pair<DegreePair, std::uint64_t>> expect;
    std::map<DegreePair, std::size_t> at;
    const auto add = [&](DegreePair p) {
      auto [it, fresh] = at.try_emplace(p, expect.size());
      if (fresh) expect.emplace_back(p, 0);
      ++expect[it->second].second;
    };
    for (const auto& e : g.dense_edge_pairs()) {
      add({number[e.u], number[e.v]});
      if (e.u != e.v) add({number[e.v], number[e.u]});
    }
    set_numeric_edge_entries(false);
    const auto rows = attribute_mixing_of_numbers(g, number, values);
    set_numeric_edge_entries(true);
    EXPECT_EQ(attribute_mixing_of_numbers(g, number, values), expect) << "round " << round;
    EXPECT_EQ(rows, expect) << "round " << round;
  }
}

TEST(Assortativity, MixingCountsKeepFirstOccurrenceOrderOnBothRoads) {
  // Degrees past the dense grid (a star of 3000 leaves) and small ones, with the pairs counted
  // in the order the edge walk first meets them.
  for (std::uint64_t leaves : {5u, 3000u}) {
    qvx_classes::Graph g(kStrict);
    for (std::uint64_t i = 1; i <= leaves; ++i) g.add_edge(name(0), name(i), {});
    g.add_edge(name(1), name(2), {});
    g.add_edge(name(3), name(3), {});
    std::vector<std::pair<DegreePair, std::uint64_t>> expect;
    const auto add = [&](DegreePair p) {
      for (auto& [k, c] : expect)
        if (k == p) return void(++c);
      expect.emplace_back(p, 1);
    };
    for (const auto& e : g.dense_edge_pairs()) {
      add({g.degree_at(e.u), g.degree_at(e.v)});
      if (e.u != e.v) add({g.degree_at(e.v), g.degree_at(e.u)});
    }
    EXPECT_EQ(degree_mixing_kernel(g), expect) << leaves;
  }
}

TEST(Assortativity, NumericRefusesMapsAndTextThatIsNoNumber) {
  qvx_classes::Graph g(kStrict);
  g.add_edge(name(0), name(1), {});
  g.add_edge(name(1), name(2), {});
  set_attr(g, 0, qvx::runtime::CgseValue::from_string("2.5"));  // numeric text reads as its number
  set_attr(g, 1, qvx::runtime::CgseValue::from_float(3.0));
  EXPECT_FALSE(numeric_assortativity_kernel(g, "x").unusable);
  set_attr(g, 2, qvx::runtime::CgseValue::from_string("many"));
  EXPECT_EQ(numeric_assortativity_kernel(g, "x").unusable, std::optional<std::uint64_t>(2));
}

TEST(Assortativity, DegreeCoefficientGivesTheSameBitsWithAndWithoutNodeHoles) {
  // A store without holes takes the walk by slot; the same graph with a hole (a node added and
  // removed first) the walk by dense rows: the same sums in the same order, so the same bits.
  std::mt19937_64 rng(47);
  for (int round = 0; round < 60; ++round) {
    const std::uint64_t n = round < 50 ? 3 + rng() % 30 : 300 + rng() % 300;
    const qvx_classes::Graph g = random_graph(rng, n, round < 50 ? 0.3 : 0.05);
    qvx_classes::Graph h(kStrict);
    h.add_node("gone", {});
    for (const auto& name : g.node_table().live_names()) h.add_node(name, {});
    for (const auto& e : g.dense_edge_pairs())
      h.add_edge(g.node_table().live_names()[e.u], g.node_table().live_names()[e.v], {});
    h.remove_node("gone");
    ASSERT_TRUE(h.node_table().has_holes());
    for (std::uint64_t i = 0; i < n; ++i) {  // the same rows in the same orders
      const auto x = *g.row_at_position(i), y = *h.row_at_position(i);
      ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << round << " " << i;
    }
    const auto a = degree_assortativity(g), b = degree_assortativity(h);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.value), std::bit_cast<std::uint64_t>(b.value)) << round;
    EXPECT_EQ(a.edges_scanned, b.edges_scanned);
  }
}

TEST(Assortativity, DegreeCoefficientIsTheCorrelationOfBothOrientations) {
  std::mt19937_64 rng(31);
  for (int round = 0; round < 100; ++round) {
    const qvx_classes::Graph g = random_graph(rng, 3 + rng() % 20, 0.25);
    std::vector<double> xs, ys;
    std::vector<double> d(g.node_count());
    for (std::uint64_t i = 0; i < d.size(); ++i) d[i] = double(g.degree_at(i));
    for (const auto& e : g.dense_edge_pairs()) {
      xs.push_back(d[e.u]), ys.push_back(d[e.v]);
      xs.push_back(d[e.v]), ys.push_back(d[e.u]);
    }
    const auto r = degree_assortativity(g);
    EXPECT_EQ(r.edges_scanned, g.edge_count());
    if (xs.empty()) {
      EXPECT_EQ(r.value, 0.0);
      continue;
    }
    long double mx = 0, my = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) mx += xs[i], my += ys[i];
    mx /= xs.size(), my /= ys.size();
    long double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
      sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) * (xs[i] - mx), syy += (ys[i] - my) * (ys[i] - my);
    if (sxx < 1e-12) {
      EXPECT_TRUE(std::isnan(r.value)) << round;
      continue;
    }
    EXPECT_NEAR(r.value, double(sxy / std::sqrt(sxx * syy)), 1e-12) << round;
  }
}

// The degree coefficient's double walk as it stands in the rows: degrees first (a self-loop's
// twice, each entry by its count), then every entry at or past its row's node, one sample pair per
// counted edge, in row order; then the closing formula. The kernel sums in integers where that
// is exact, and must give these bits everywhere.
double degree_walk_in_doubles(const qvx_classes::Graph& g, const RowCounts* laid, std::uint64_t& edges) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  const std::uint64_t n = rows.size();
  const auto times = [&](std::uint64_t s, std::size_t e) -> std::uint64_t { return laid ? laid->row(s)[e] : 1; };
  std::vector<double> d(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t deg = 0;
    for (std::size_t e = 0; e < rows[i].size(); ++e) deg += (rows[i][e] == i ? 2 : 1) * times(i, e);
    d[i] = static_cast<double>(deg);
  }
  double s = 0.0, p = 0.0, q = 0.0;
  edges = 0;
  for (std::uint64_t k = 0; k < n; ++k)
    for (std::size_t e = 0; e < rows[k].size(); ++e) {
      const std::uint64_t j = rows[k][e];
      if (j < k) continue;
      const double f = d[k], h = d[j];
      for (std::uint64_t c = times(k, e); c > 0; --c) {
        ++edges;
        s += f + h;
        p += (f * h) + (f * h);
        q += (h * h) + (f * f);
      }
    }
  if (edges == 0) return 0.0;
  const double total = static_cast<double>(2 * edges);
  const double var = q * total - s * s;
  const double den = std::sqrt(var) * std::sqrt(var);
  return std::fabs(den) < 1e-15 ? std::nan("") : (p * total - s * s) / den;
}

// The same closing formula over the sums taken exactly and rounded once: what the integer walk
// gives, so that the double walk's rounding shows where the two differ.
double degree_closing_of_exact_sums(const qvx_classes::Graph& g, const RowCounts* laid) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  using Wide = unsigned __int128;
  std::vector<Wide> d(rows.size());
  for (std::uint64_t i = 0; i < rows.size(); ++i)
    for (std::size_t e = 0; e < rows[i].size(); ++e) d[i] += (rows[i][e] == i ? 2 : 1) * (laid ? laid->row(i)[e] : 1);
  Wide s = 0, p = 0, q = 0, edges = 0;
  for (std::uint64_t k = 0; k < rows.size(); ++k)
    for (std::size_t e = 0; e < rows[k].size(); ++e) {
      const std::uint64_t j = rows[k][e];
      if (j < k) continue;
      const Wide c = laid ? laid->row(k)[e] : 1;
      edges += c;
      s += c * (d[k] + d[j]);
      p += c * 2 * d[k] * d[j];
      q += c * (d[k] * d[k] + d[j] * d[j]);
    }
  if (edges == 0) return 0.0;
  const auto f = [](Wide x) { return static_cast<double>(x); };
  const double total = f(2 * edges), var = f(q) * total - f(s) * f(s), den = std::sqrt(var) * std::sqrt(var);
  return std::fabs(den) < 1e-15 ? std::nan("") : (f(p) * total - f(s) * f(s)) / den;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Counts laid along g's rows, the same for both entries of an edge: each from `draw`.
template <class Draw>
RowCounts laid_counts(const qvx_classes::Graph& g, Draw&& draw) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> count;
  for (const auto& e : g.dense_edge_pairs()) count[{std::min(e.u, e.v), std::max(e.u, e.v)}] = draw();
  return lay_pair_counts(g, [&](std::uint64_t a, std::uint64_t b) { return count.at({std::min(a, b), std::max(a, b)}); });
}

TEST(Assortativity, DegreeCoefficientGivesTheBitsOfTheDoubleWalk) {
  std::mt19937_64 rng(53);
  for (int round = 0; round < 320; ++round) {
    // Small graphs with self-loops; every twentieth one past the size the walk splits over the pool.
    const bool large = round % 20 == 19;
    const std::uint64_t n = large ? 400 + rng() % 400 : 1 + rng() % 30;
    const qvx_classes::Graph g = random_graph(rng, n, large ? 0.3 : 0.05 + 0.05 * (round % 6));
    std::uint64_t edges = 0;
    const double want = degree_walk_in_doubles(g, nullptr, edges);
    const auto got = degree_assortativity(g);
    EXPECT_EQ(bits(got.value), bits(want)) << round << " " << got.value << " " << want;
    EXPECT_EQ(got.edges_scanned, edges) << round;
    // Parallel edges laid along the rows: from one to four, now and then none.
    const RowCounts laid = laid_counts(g, [&] { return rng() % 9 == 0 ? 0 : 1 + rng() % 4; });
    const double counted = degree_walk_in_doubles(g, &laid, edges);
    const auto by_rows = degree_assortativity(g, nullptr, &laid);
    EXPECT_EQ(bits(by_rows.value), bits(counted)) << round << " " << by_rows.value << " " << counted;
    EXPECT_EQ(by_rows.edges_scanned, edges) << round;
  }
}

TEST(Assortativity, DegreeCoefficientPastExactSumsKeepsTheDoubleWalksRounding) {
  // Counts in the millions give sums past 2^53, where the double walk rounds as it goes: the
  // kernel must give the walk's bits, not those of the exact sums rounded once.
  std::mt19937_64 rng(59);
  int differing = 0;
  for (int round = 0; round < 60; ++round) {
    const qvx_classes::Graph g = random_graph(rng, 2 + rng() % 12, 0.4);
    const RowCounts laid = laid_counts(g, [&] { return 1 + rng() % (std::uint64_t{1} << (6 + round % 12)); });
    std::uint64_t edges = 0;
    const double want = degree_walk_in_doubles(g, &laid, edges);
    differing += bits(want) != bits(degree_closing_of_exact_sums(g, &laid));
    EXPECT_EQ(bits(degree_assortativity(g, nullptr, &laid).value), bits(want)) << round;
  }
  EXPECT_GT(differing, 5);
  // One hub past the widest degree whose cube stays exact, each edge once.
  qvx_classes::Graph star(kStrict);
  const std::uint64_t leaves = (std::uint64_t{1} << 18) + 3000;
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> spokes{{name(1), name(2)}};
  for (std::uint64_t i = 0; i <= leaves; ++i) nodes.push_back(name(i));
  for (std::uint64_t i = 1; i <= leaves; ++i) spokes.emplace_back(name(0), name(i));
  star.extend_nodes_unrecorded(std::move(nodes));
  star.extend_edges_unrecorded(std::move(spokes));
  ASSERT_EQ(star.edge_count(), leaves + 1);
  std::uint64_t edges = 0;
  const double want = degree_walk_in_doubles(star, nullptr, edges);
  EXPECT_NE(bits(want), bits(degree_closing_of_exact_sums(star, nullptr)));
  EXPECT_EQ(bits(degree_assortativity(star).value), bits(want));
}

}  // namespace
