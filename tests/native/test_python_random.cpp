// The interpreter-identical random stream and the sampled clustering's neighbour pairs, checked
// against `random.Random` of the interpreter the project runs on.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/sample_pair.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/python_random.hpp"

namespace {

using qvx::runtime::PythonRandom;

// The interpreter's standard output for a short program.
std::string run_python(const std::string& program) {
  const std::string cmd = std::string(QVX_TEST_PYTHON) + " -c '" + program + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[4096];
  for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, k);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

// The numbers printed by `body` run after `r = random.Random(seed)`.
std::vector<std::uint64_t> interpreter_numbers(std::uint64_t seed, const std::string& body) {
  std::istringstream in(run_python("import random\nr = random.Random(" + std::to_string(seed) + ")\n" + body));
  std::vector<std::uint64_t> out;
  for (std::uint64_t v; in >> v;) out.push_back(v);
  return out;
}

const std::uint64_t kSeeds[] = {0, 1, 42, 4294967295ull, 4294967296ull, 18446744073709551615ull};

TEST(PythonRandom, OutputsMatchTheInterpreter) {
  for (const std::uint64_t seed : kSeeds) {
    // random() as its 53-bit integer, then getrandbits of several widths and randrange (which is
    // _randbelow for a single positive bound).
    const auto want = interpreter_numbers(seed,
                                          "print(*[int(r.random() * 2**53) for _ in range(700)])\n"
                                          "print(*[r.getrandbits(k) for k in (1, 5, 31, 32, 33, 53, 64)])\n"
                                          "print(*[r.randrange(m) for m in (1, 2, 3, 21, 22, 1000, 2**40 + 7)])\n");
    PythonRandom rng(seed);
    std::vector<std::uint64_t> got;
    for (int k = 0; k < 700; ++k) got.push_back(static_cast<std::uint64_t>(rng.random() * 9007199254740992.0));
    for (const unsigned k : {1u, 5u, 31u, 32u, 33u, 53u, 64u}) got.push_back(rng.getrandbits(k));
    for (const std::uint64_t m : {1ull, 2ull, 3ull, 21ull, 22ull, 1000ull, (1ull << 40) + 7}) got.push_back(rng.randbelow(m));
    EXPECT_EQ(got, want) << seed;
  }
}

// Draw for draw over one stream: the first random(), getrandbits at and around the word width (the
// first output forms the low bits), randbelow across one and two words, then a shuffle of 3 items.
TEST(PythonRandom, DrawTableMatchesTheInterpreter) {
  for (const std::uint64_t seed : kSeeds) {
    const auto want = interpreter_numbers(seed,
                                          "print(int(r.random() * 2**53))\n"
                                          "print(*[r.getrandbits(k) for k in (1, 31, 32, 33, 40, 64)])\n"
                                          "print(*[r.randrange(m) for m in (1, 2**31, 2**32 + 1)])\n"
                                          "l = [0, 1, 2]\nr.shuffle(l)\nprint(*l)\n");
    PythonRandom rng = PythonRandom::from_seed(seed);
    std::vector<std::uint64_t> got;
    got.push_back(static_cast<std::uint64_t>(rng.random() * 9007199254740992.0));
    for (const unsigned k : {1u, 31u, 32u, 33u, 40u, 64u}) got.push_back(rng.getrandbits(k));
    for (const std::uint64_t m : {1ull, 1ull << 31, (1ull << 32) + 1}) got.push_back(rng.randbelow(m));
    std::uint64_t items[3] = {0, 1, 2};
    rng.shuffle(std::span<std::uint64_t>(items));
    got.insert(got.end(), items, items + 3);
    EXPECT_EQ(got, want) << seed;
    EXPECT_EQ(rng.seed_label(), std::to_string(seed));
  }
}

TEST(PythonRandom, WideDrawsPutTheFirstOutputLow) {
  PythonRandom a(7), b(7);
  const std::uint64_t x1 = a.next_u32(), x2 = a.next_u32();
  EXPECT_EQ(b.getrandbits(64), x1 | (x2 << 32));
  const std::uint64_t y1 = a.next_u32(), y2 = a.next_u32();
  EXPECT_EQ(b.getrandbits(40), y1 | ((y2 >> 24) << 32));
}

// A stream taken over from a state continues it; position 624 regenerates first, 0 tempers word 0.
TEST(PythonRandom, TakenOverStateContinuesTheInterpreterStream) {
  for (const int skip : {0, 3, 624}) {
    const auto state = interpreter_numbers(
        42, "[r.getrandbits(32) for _ in range(" + std::to_string(skip) + ")]\nprint(*r.getstate()[1])\n"
            "print(*[r.getrandbits(32) for _ in range(700)])\n");
    ASSERT_EQ(state.size(), 625u + 700u);
    PythonRandom::Words words{};
    for (int i = 0; i < PythonRandom::kN; ++i) words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(state[static_cast<std::size_t>(i)]);
    PythonRandom rng = PythonRandom::from_state(words, static_cast<std::uint32_t>(state[624]));
    EXPECT_EQ(rng.position(), skip == 0 ? 624u : static_cast<std::uint32_t>(skip));
    EXPECT_EQ(rng.seed_label(), "<state>");
    std::vector<std::uint64_t> got;
    for (int k = 0; k < 700; ++k) got.push_back(rng.next_u32());
    EXPECT_EQ(got, std::vector<std::uint64_t>(state.begin() + 625, state.end())) << skip;
  }
}

// A run of randbelow draws equals the per-call draws value for value and leaves the stream where
// they leave it: bounds at and around powers of two (many tries rejected just above one), runs
// ending before, at and past a regeneration, from positions inside a block, at its end and at 0.
TEST(PythonRandom, RandbelowRunEqualsPerCallDraws) {
  const std::uint32_t bounds[] = {0, 1, 2, 3, 5, 20000, 32769, 65535, 65536, 1u << 31, (1u << 31) + 1, 4294967295u};
  const std::size_t counts[] = {0, 1, 2, 311, 623, 624, 625, 3000};
  const int skips[] = {0, 1, 17, 623, 624};
  for (const std::uint64_t seed : {1ull, 42ull, 18446744073709551615ull})
    for (const std::uint32_t n : bounds)
      for (const std::size_t count : counts)
        for (const int skip : skips) {
          PythonRandom run(seed), calls(seed);
          for (int k = 0; k < skip; ++k) (void)run.next_u32(), (void)calls.next_u32();
          std::vector<std::uint32_t> got(count + 1, 7);
          run.randbelow_run(n, got.data(), count);
          std::vector<std::uint32_t> want(count + 1, 7);  // the slot past the run stays untouched
          for (std::size_t k = 0; k < count; ++k) want[k] = static_cast<std::uint32_t>(calls.randbelow(n));
          ASSERT_EQ(got, want) << seed << " n=" << n << " count=" << count << " skip=" << skip;
          ASSERT_EQ(run.position(), calls.position()) << seed << " n=" << n << " count=" << count << " skip=" << skip;
          ASSERT_EQ(run.next_u32(), calls.next_u32());
        }
}

TEST(PythonRandom, RandbelowRunMatchesTheInterpreter) {
  for (const std::uint64_t seed : kSeeds) {
    const auto want = interpreter_numbers(seed,
                                          "print(*[r._randbelow(20000) for _ in range(1500)])\n"
                                          "print(*[r._randbelow(3) for _ in range(7)])\n"
                                          "print(*[r._randbelow(2**32 - 1) for _ in range(700)])\n"
                                          "print(r.getrandbits(32))\n");
    PythonRandom rng(seed);
    std::vector<std::uint32_t> a(1500), b(7), c(700);
    rng.randbelow_run(20000, a.data(), a.size());
    rng.randbelow_run(3, b.data(), b.size());
    rng.randbelow_run(4294967295u, c.data(), c.size());
    std::vector<std::uint64_t> got(a.begin(), a.end());
    got.insert(got.end(), b.begin(), b.end());
    got.insert(got.end(), c.begin(), c.end());
    got.push_back(rng.next_u32());
    EXPECT_EQ(got, want) << seed;
  }
}

TEST(PythonRandom, ChoiceIndexesByRandbelow) {
  PythonRandom a(5), b(5);
  int seq[5] = {10, 11, 12, 13, 14};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(a.choice(std::span<int>(seq)), seq[b.randbelow(5)]);
}

TEST(PythonRandom, SampledPairsMatchSampleAfterTheSameDraws) {
  // Degree 21 samples from a pool, degree 22 by a set of picks; both after node draws.
  for (const std::uint64_t seed : kSeeds) {
    const auto want = interpreter_numbers(seed,
                                          "[r.random() for _ in range(37)]\n"
                                          "for d in (2, 21, 22, 21, 22, 500):\n"
                                          "    print(*r.sample(range(d), 2))\n");
    PythonRandom rng(seed);
    for (int k = 0; k < 37; ++k) (void)rng.random();
    std::vector<std::uint64_t> got;
    for (const std::uint64_t d : {2u, 21u, 22u, 21u, 22u, 500u}) {
      const auto [a, b] = qvx::algo::detail::sample_two_positions(rng, d);
      got.push_back(a);
      got.push_back(b);
    }
    EXPECT_EQ(got, want) << seed;
  }
}

TEST(ApproxAverageClustering, TrialsBeyondMemoryAreRefusedBeforeAllocating) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  try {
    (void)qvx::algo::approx_average_clustering_kernel(g, std::uint64_t{1} << 62, 1);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

}  // namespace
