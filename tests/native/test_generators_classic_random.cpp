// The generator framework's gates and records, FailClosed's debug text, and the random kernels'
// draw counts on the native stores.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "classes/fail_closed.hpp"
#include "classes/fail_closed_debug.hpp"
#include "generators/generators.hpp"

namespace {

using namespace qvx::gen;
using qvx::runtime::CompatibilityMode;
using qvx_classes::FailClosed;
using A = qvx::runtime::DecisionAction;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct DebugCase {
  std::string operation, reason, text;
};

class FailClosedDebug : public ::testing::TestWithParam<DebugCase> {};

// The same pair goes through two renderings. The debug text escapes both strings, while message()
// must carry the reason as given, so a tab or quote in it stays raw there.
TEST_P(FailClosedDebug, WritesEachValueAsAnEscapedLiteral) {
  const DebugCase& c = GetParam();
  const FailClosed e(c.operation, c.reason);
  EXPECT_EQ(qvx_classes::fail_closed_debug_text(e), c.text);
  EXPECT_EQ(e.message(), "operation `" + c.operation + "` failed closed: " + c.reason);
}

// The third case passes its length, 11, because the literal holds a NUL: built from a bare
// pointer, the string would end after z, at 7 characters. Its expected text is a raw literal, so
// the backslashes in it are real characters. Control characters without a short escape come out as
// hex without leading zeros, and the non-ASCII letters of the last case pass unescaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailClosedDebug,
    ::testing::Values(DebugCase{"gnp_random_graph", "p is NaN", R"(FailClosed { operation: "gnp_random_graph", reason: "p is NaN" })"},
                      DebugCase{"op", "a \"q\" \\ b", R"(FailClosed { operation: "op", reason: "a \"q\" \\ b" })"},
                      DebugCase{"op", std::string("t\tr\rn\nz\0e\x01\x7f", 11),
                                R"(FailClosed { operation: "op", reason: "t\tr\rn\nz\0e\u{1}\u{7f}" })"},
                      DebugCase{"op", "ünï", "FailClosed { operation: \"op\", reason: \"ünï\" }"}));

struct ProbabilityCase {
  CompatibilityMode mode;
  double p;
  double effective;       // NaN: refused
  std::string text;       // the warning, or the refusal's reason
};

class ProbabilityGate : public ::testing::TestWithParam<ProbabilityCase> {};

TEST_P(ProbabilityGate, PassesClampsOrRefuses) {
  const ProbabilityCase& c = GetParam();
  RuntimePolicy policy(c.mode);
  std::vector<std::string> warnings;
  // NaN is unequal even to itself, so the refusal mark has to be found with isnan. The hardened
  // NaN row expects 0.0 and therefore takes the clamping path further down.
  if (std::isnan(c.effective)) {
    try {
      (void)guard_probability(policy, "gnp_random_graph", c.p, warnings);
      // FAIL() returns from the test body, so the record checks after the handler run only once a
      // refusal was caught.
      FAIL() << "not refused";
    } catch (const FailClosed& e) {
      EXPECT_EQ(e.reason(), c.text);
    }
    // A refusal is logged as well as thrown. The count is asserted first because the next lines
    // index the first record.
    ASSERT_EQ(policy.decision_log().records().size(), 1u);
    EXPECT_EQ(policy.decision_log().records()[0].action, A::fail_closed);
    EXPECT_EQ(policy.decision_log().records()[0].incompatibility_probability, 1.0);
    return;
  }
  EXPECT_EQ(guard_probability(policy, "gnp_random_graph", c.p, warnings), c.effective);
  // Empty text marks a value that passes unchanged, which must leave neither a warning nor a
  // record. A clamp leaves exactly one of each, with the same action and probability for NaN as
  // for an out-of-range number.
  if (c.text.empty()) {
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(policy.decision_log().records().size(), 0u);
  } else {
    EXPECT_EQ(warnings, std::vector<std::string>{c.text});
    ASSERT_EQ(policy.decision_log().records().size(), 1u);
    EXPECT_EQ(policy.decision_log().records()[0].action, A::full_validate);
    EXPECT_EQ(policy.decision_log().records()[0].incompatibility_probability, 0.7);
  }
}

constexpr auto kS = CompatibilityMode::strict;
constexpr auto kH = CompatibilityMode::hardened;

// Both ends of [0, 1] pass. Outside it strict refuses and hardened moves to the nearer end, 2.0 to
// 1 and -1e-7 to 0; NaN has no nearer end and becomes 0. The texts are compared exactly, so number
// formatting counts too: 2.0 is written as 2, and -1e-7 without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbabilityGate,
    ::testing::Values(
        ProbabilityCase{kS, 0.0, 0.0, ""}, ProbabilityCase{kS, 1.0, 1.0, ""}, ProbabilityCase{kH, 0.25, 0.25, ""},
        ProbabilityCase{kS, 1.5, kNaN, "p=1.5 is outside [0.0, 1.0]"},
        ProbabilityCase{kS, -0.5, kNaN, "p=-0.5 is outside [0.0, 1.0]"},
        ProbabilityCase{kS, kInf, kNaN, "p=inf is outside [0.0, 1.0]"}, ProbabilityCase{kS, kNaN, kNaN, "p is NaN"},
        ProbabilityCase{kH, 2.0, 1.0, "gnp_random_graph received out-of-range probability p=2; clamped to p=1"},
        ProbabilityCase{kH, -1e-7, 0.0,
                        "gnp_random_graph received out-of-range probability p=-0.0000001; clamped to p=0"},
        ProbabilityCase{kH, kNaN, 0.0, "gnp_random_graph received NaN probability; clamped to p=0.0"}));

TEST(GeneratorSizeGate, StrictNeverClampsHardenedClampsAboveTheLimit) {
  RuntimePolicy strict(kS), hardened(kH);
  std::vector<std::string> w;
  // Strict returns 200000 although the limit is 100000, and hardened lets a size equal to the
  // limit through. Both calls share w, so the one emptiness check covers them; it has to come
  // before the clamping call, which adds a warning.
  EXPECT_EQ(guard_generator_size(strict, "path_graph", 200000, 100000, w), 200000u);
  EXPECT_EQ(guard_generator_size(hardened, "path_graph", 100000, 100000, w), 100000u);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(strict.decision_log().records().size() + hardened.decision_log().records().size(), 0u);
  EXPECT_EQ(guard_generator_size(hardened, "path_graph", 200000, 100000, w), 100000u);
  EXPECT_EQ(w, std::vector<std::string>{"path_graph received n=200000; clamped to 100000 in hardened mode"});
  EXPECT_EQ(hardened.decision_log().records()[0].incompatibility_probability, 0.65);
}

TEST(GeneratorReport, StoreCarriesOnlyTheGeneratorRecords) {
  RuntimePolicy policy(kS);
  GraphReport r = path_graph_kernel(policy, 3);
  // The log is read from the policy held by the returned graph, not from the one passed in. A
  // single record shows that storing the nodes and edges added none of its own.
  const auto& recs = r.graph.runtime_policy().decision_log().records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].operation.view(), "path_graph");
  EXPECT_EQ(recs[0].rationale.view(), "generated path graph with n=3");
  EXPECT_EQ(r.graph.edge_count(), 2u);
  EXPECT_EQ(r.graph.revision(), 5u);  // a node batch of 3 and an edge batch of 2
}

// Draws are counted by comparing the kernel's stream with a copy advanced by hand.
TEST(RandomKernels, GnpDrawsOncePerPairWhateverP) {
  // Six nodes give 6 * 5 / 2 = 15 unordered pairs. The extremes 0.0 and 1.0 are included because a
  // shortcut for them would skip draws and shift all later results from the same stream.
  for (const double p : {0.0, 0.3, 1.0}) {
    RuntimePolicy policy(kS);
    PythonRandom rng(17), twin(17);
    GraphReport r = gnp_random_graph_kernel(policy, 6, rng, p);
    for (int k = 0; k < 15; ++k) (void)twin.random();
    EXPECT_EQ(rng.next_u32(), twin.next_u32()) << p;
    if (p == 1.0) {
      EXPECT_EQ(r.graph.edge_count(), 15u);
    }
    if (p == 0.0) {
      EXPECT_EQ(r.graph.edge_count(), 0u);
    }
  }
  // Ordered pairs without self-loops: 4 * 3 = 12 draws, and with p = 1.0 as many arcs.
  RuntimePolicy policy(kS);
  PythonRandom rng(17), twin(17);
  DiGraphReport d = gnp_random_digraph_kernel(policy, 4, rng, 1.0);
  for (int k = 0; k < 12; ++k) (void)twin.random();
  EXPECT_EQ(rng.next_u32(), twin.next_u32());
  EXPECT_EQ(d.graph.edge_count(), 12u);
}

TEST(RandomKernels, FastGnpTinyProbabilityDrawsNothingAndGivesNoEdge) {
  // For each of these p, 1.0 - p rounds to exactly 1.0: 2^-54 is half the spacing of doubles just
  // below 1, and the tie goes to the even neighbour. A skip length divided by log(1.0 - p) would
  // then divide by zero.
  for (const double p : {std::ldexp(1.0, -54), std::ldexp(1.0, -60), 5e-324}) {
    RuntimePolicy policy(kS);
    PythonRandom rng(3), twin(3);
    GraphReport r = fast_gnp_random_graph_kernel(policy, 1000, rng, p);
    DiGraphReport d = fast_gnp_random_digraph_kernel(policy, 1000, rng, p);
    EXPECT_EQ(r.graph.edge_count(), 0u);
    EXPECT_EQ(d.graph.edge_count(), 0u);
    // Both kernels took the same rng, so this one comparison shows that neither of them drew.
    EXPECT_EQ(rng.next_u32(), twin.next_u32());
    EXPECT_EQ(r.graph.runtime_policy().decision_log().records().back().incompatibility_probability, 0.08);
  }
}

TEST(RandomKernels, FastGnpEdgesAreInRange) {
  RuntimePolicy policy(kS);
  PythonRandom rng(8);
  // There are 300 * 299 = 89700 ordered pairs, so about 4485 arcs are expected at p = 0.05.
  DiGraphReport d = fast_gnp_random_digraph_kernel(policy, 300, rng, 0.05);
  EXPECT_GT(d.graph.edge_count(), 0u);
  EXPECT_EQ(d.graph.node_count(), 300u);
}

TEST(RandomKernels, EdgeListsBeyondMemoryAreMemoryErrors) {
  RuntimePolicy policy(kS);
  PythonRandom rng(1);
  // 2^32 nodes have nearly 2^63 pairs, so 2^60 edges is a possible request and not one to cut down
  // to a complete graph. Even at one byte an edge the list would take 2^60 bytes. The failure must
  // arrive as qvx::Error, since another exception type would pass this handler.
  try {
    (void)gnm_random_graph_kernel(policy, std::uint64_t{1} << 32, std::uint64_t{1} << 60, rng);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

}  // namespace
