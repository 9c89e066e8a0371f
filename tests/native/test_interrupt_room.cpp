// The signal poll of long native loops and the room check made before a store is built.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "generators/growth_models.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory_room.hpp"
#include "runtime/python_random.hpp"

namespace {

using qvx::runtime::InterruptTicker;

int g_polls = 0;
int g_raise_after = 0;  // the poll reports a raised handler from this call on (0: never)

bool counting_poll() noexcept {
  ++g_polls;
  return g_raise_after != 0 && g_polls >= g_raise_after;
}

// Installs the counting poll for one test and removes it again.
class InterruptPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    g_polls = 0;
    g_raise_after = 0;
    qvx::runtime::set_interrupt_poll(&counting_poll);
  }
  void TearDown() override { qvx::runtime::set_interrupt_poll(nullptr); }
};

TEST_F(InterruptPoll, TickerAsksEvery16384StepsAndAdvanceCountsRows) {
  InterruptTicker t;
  for (int i = 0; i < 16383; ++i) t.tick();
  EXPECT_EQ(g_polls, 0);
  t.tick();
  EXPECT_EQ(g_polls, 1);
  // A row of work that crosses one boundary asks once, one that crosses none not at all.
  t.advance(16384);
  EXPECT_EQ(g_polls, 2);
  t.advance(100);
  EXPECT_EQ(g_polls, 2);
  t.advance(5 * 16384);
  EXPECT_EQ(g_polls, 3);
}

TEST_F(InterruptPoll, RaisedHandlerUnwindsAGeneratorKernel) {
  g_raise_after = 2;
  qvx::runtime::PythonRandom rng(1);
  EXPECT_THROW(qvx::gen::barabasi_albert_edges(200000, 3, rng, false), qvx::runtime::Interrupted);
  EXPECT_EQ(g_polls, 2);
  // Without a raised handler the same build runs to its end.
  g_raise_after = 0;
  qvx::runtime::PythonRandom again(1);
  EXPECT_EQ(qvx::gen::barabasi_albert_edges(200000, 3, again, false).size(), (200000u - 4u) * 3u);
}

TEST(InterruptNoPoll, NothingIsAskedWithoutAPoll) {
  qvx::runtime::set_interrupt_poll(nullptr);
  InterruptTicker t;
  for (int i = 0; i < 100000; ++i) EXPECT_NO_THROW(t.tick());
}

TEST(MemoryRoom, GraphsBeyondTheMachineAreRefusedAndSmallOnesPass) {
  const std::uint64_t room = qvx::runtime::machine_memory_bytes();
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t nodes, edges;
    bool fits;
  };
  const Case cases[] = {
      {0, 0, true},
      {1000, 100000, true},
      {room / 32 + 1, 0, false},
      {0, room / 16 + 1, false},
      // Each half fits alone, not together.
      {room / 64 + 1, room / 32 + 1, false},
      {top, 0, false},
      {0, top, false},
      {top, top, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvx::runtime::graph_fits(c.nodes, c.edges), c.fits) << c.nodes << " nodes, " << c.edges << " edges";
    if (c.fits) {
      EXPECT_NO_THROW(qvx::runtime::require_graph_room(c.nodes, c.edges, "the test graph"));
    } else {
      try {
        qvx::runtime::require_graph_room(c.nodes, c.edges, "the test graph");
        ADD_FAILURE() << "no refusal for " << c.nodes << " nodes, " << c.edges << " edges";
      } catch (const qvx::Error& e) {
        EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
        EXPECT_EQ(e.message(), "not enough memory to build the test graph");
      }
    }
  }
  EXPECT_TRUE(qvx::runtime::items_fit(top, 0));
  EXPECT_FALSE(qvx::runtime::items_fit(top / 2, 4));
}

}  // namespace
