/*
 * Exercises EvidenceTerms, a list that keeps up to four terms inline and moves to a heap buffer
 * beyond that, and the RecordText strings its terms hold. The content of a term follows from its
 * index alone, so filled can build a list of any length and holds_first can check it after a copy,
 * move, assignment or growth without keeping a reference list. kSizes puts lengths on both sides
 * of the inline limit, and the copy, move and assignment tests loop over it to cover both kinds of
 * storage. The last test checks the text ownership that the deep copies rest on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "runtime/evidence_terms.hpp"

namespace {

using namespace qvx::runtime;

// Term i: an owned signal (so a shallow copy or a double free shows under the sanitizers), an
// alternately fixed and owned value, and i as its ratio.
EvidenceTerm term(std::size_t i) {
  const std::string n = std::to_string(i);
  // Odd terms own both texts and even ones only the signal: term(3) is signal_3=value_3 with ratio
  // 3.0, term(2) is signal_2=fixed with ratio 2.0.
  return {RecordText::owned("signal_" + n), i % 2 ? RecordText::owned("value_" + n) : RecordText::fixed("fixed"),
          static_cast<double>(i)};
}

// Grows by push_back with no reserve, so a long list passes through the move to the heap at its
// fifth term and through later buffer growth on the way.
EvidenceTerms filled(std::size_t n) {
  EvidenceTerms v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(term(i));
  return v;
}

// Whether v holds exactly the terms 0 .. n-1 of `term`, in order.
::testing::AssertionResult holds_first(const EvidenceTerms& v, std::size_t n) {
  if (v.size() != n) return ::testing::AssertionFailure() << "size " << v.size() << ", expected " << n;
  std::size_t i = 0;
  for (const EvidenceTerm& t : v) {
    if (!(t == term(i)))
      return ::testing::AssertionFailure()
             << "term " << i << " is " << t.signal.view() << "=" << t.observed_value.view();
    ++i;
  }
  // Counts the terms seen as well, since size() could be right while begin() and end() span fewer
  // terms.
  if (i != n) return ::testing::AssertionFailure() << "iteration saw " << i << " terms";
  return ::testing::AssertionSuccess();
}

struct SizeCase {
  std::size_t n;
  bool spilled;
};

// Four is the last inline length and five the first spilled one, so an error of one in the limit
// shows up here.
const SizeCase kSizes[] = {{0, false}, {1, false}, {3, false}, {4, false}, {5, true}, {9, true}, {33, true}};

TEST(EvidenceTerms, InlineUpToFourThenSpilledWithContentsKept) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    EvidenceTerms v = filled(c.n);
    EXPECT_TRUE(holds_first(v, c.n));
    EXPECT_EQ(v.spilled(), c.spilled);
    EXPECT_EQ(v.empty(), c.n == 0);
  }
}

TEST(EvidenceTerms, CopiesAreDeepAndMovesLeaveTheSourceEmptyAndUsable) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    // Held by pointer so that the source can be destroyed while the copy lives on and is checked.
    auto source = std::make_unique<EvidenceTerms>(filled(c.n));
    EvidenceTerms copy(*source);
    EXPECT_EQ(copy.spilled(), c.spilled);
    // An empty list has no term 0 to look at. The signal is compared because it is owned; the
    // value of term 0 is fixed text, whose pointer a copy shares.
    if (c.n > 0) {
      EXPECT_NE(copy[0].signal.view().data(), (*source)[0].signal.view().data());
    }
    source.reset();
    EXPECT_TRUE(holds_first(copy, c.n));  // with the source and its texts gone

    EvidenceTerms moved(std::move(copy));
    EXPECT_TRUE(holds_first(moved, c.n));
    EXPECT_EQ(moved.spilled(), c.spilled);
    EXPECT_TRUE(copy.empty());  // a moved-from list is empty, inline and usable
    EXPECT_FALSE(copy.spilled());
    copy.push_back(term(0));
    EXPECT_TRUE(holds_first(copy, 1));

    EvidenceTerms assigned = filled(2);
    assigned = std::move(moved);
    EXPECT_TRUE(holds_first(assigned, c.n));
    EXPECT_TRUE(moved.empty());
    for (std::size_t i = 0; i < 6; ++i) moved.push_back(term(i));
    EXPECT_TRUE(holds_first(moved, 6));
  }
}

// Assignment over every pairing of inline and spilled, on both sides.
TEST(EvidenceTerms, AssignmentReplacesWhateverWasThere) {
  for (const SizeCase& from : kSizes) {
    for (const SizeCase& to : kSizes) {
      SCOPED_TRACE("from " + std::to_string(from.n) + " to " + std::to_string(to.n));
      const EvidenceTerms source = filled(from.n);
      EvidenceTerms copied = filled(to.n);
      copied = source;
      EXPECT_TRUE(holds_first(copied, from.n));
      EXPECT_TRUE(holds_first(source, from.n));
      EvidenceTerms moved = filled(to.n);
      // Moves from a temporary copy, so source stays whole. The target must take over the storage
      // kind too: a spilled list of 33 becomes inline when it receives two terms. For the copy
      // assignment above, only the terms are checked, not where they live.
      moved = EvidenceTerms(source);
      EXPECT_TRUE(holds_first(moved, from.n));
      EXPECT_EQ(moved.spilled(), from.spilled);
    }
  }
}

TEST(EvidenceTerms, SelfAssignmentKeepsTheTerms) {
  // Three terms are inline and seven spilled. Assigning through a reference keeps compilers from
  // warning about a plain self-assignment.
  for (std::size_t n : {3u, 7u}) {
    EvidenceTerms v = filled(n);
    EvidenceTerms& same = v;
    v = same;
    EXPECT_TRUE(holds_first(v, n));
    v = std::move(same);
    EXPECT_TRUE(holds_first(v, n));
  }
}

// A term appended from the list itself when the list is full, leaving the inline terms or a heap
// buffer: the argument must be read before the terms move out.
TEST(EvidenceTerms, AppendingOwnTermWhenFull) {
  for (std::size_t n : {4u, 8u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    EvidenceTerms v = filled(n);
    // Unless the list is exactly full, the append below would not relocate the terms and the test
    // would prove nothing.
    ASSERT_EQ(v.capacity(), n);
    v.push_back(v[1]);
    ASSERT_EQ(v.size(), n + 1);
    EXPECT_EQ(v[n], term(1));
    EXPECT_EQ(v[1], term(1));
    EvidenceTerms w = filled(n);
    w.emplace_back(w[n - 1]);
    EXPECT_EQ(w[n], term(n - 1));
  }
}

TEST(EvidenceTerms, ReserveClearAndInitializerList) {
  EvidenceTerms v = {term(0), term(1)};
  EXPECT_TRUE(holds_first(v, 2));
  v.reserve(4);
  EXPECT_FALSE(v.spilled());
  v.reserve(12);
  EXPECT_TRUE(v.spilled());
  // The capacity is exactly what was asked for, not rounded up. clear() keeps it, so the twelve
  // pushes below fit without growing.
  EXPECT_EQ(v.capacity(), 12u);
  EXPECT_TRUE(holds_first(v, 2));
  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 12u);
  for (std::size_t i = 0; i < 12; ++i) v.push_back(term(i));
  EXPECT_EQ(v.capacity(), 12u);
  EXPECT_TRUE(holds_first(v, 12));
}

TEST(EvidenceTerms, Equality) {
  EvidenceTerms spilled_two;
  spilled_two.reserve(8);
  spilled_two.push_back(term(0));
  spilled_two.push_back(term(1));
  EvidenceTerm other_ratio = term(1);
  other_ratio.log_likelihood_ratio = -1.0;
  EvidenceTerm other_value = term(1);
  // Has the same length as value_1, so comparing lengths alone would not tell the two apart.
  other_value.observed_value = RecordText::fixed("value_2");

  struct Case {
    EvidenceTerms a, b;
    bool equal;
  };
  const Case cases[] = {
      {filled(0), EvidenceTerms(), true},
      {filled(2), filled(2), true},
      {filled(2), spilled_two, true},  // where the terms live does not matter
      {filled(7), filled(7), true},
      {filled(2), filled(3), false},
      {filled(5), filled(4), false},
      {filled(2), {term(0), other_ratio}, false},
      {filled(2), {term(0), other_value}, false},
      {filled(2), {term(1), term(0)}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << "case " << i;
  }
}

// The texts keep their length and ownership beside the pointer; the owned ones are copied, the
// fixed ones shared.
TEST(RecordText, SizeAndOwnershipSurviveCopiesAndMoves) {
  const std::string long_text(1000, 'x');
  struct Case {
    RecordText text;
    std::string_view view;
    bool owned;
  };
  const Case cases[] = {
      {RecordText(), "", false},
      {RecordText::fixed("add_edge"), "add_edge", false},
      {RecordText::owned("dispatch::bfs"), "dispatch::bfs", true},
      {RecordText::owned(long_text), long_text, true},
      {RecordText::owned(""), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view.substr(0, 20)));
    EXPECT_EQ(c.text.view(), c.view);
    EXPECT_EQ(c.text.is_owned(), c.owned);
    RecordText copy = c.text;
    EXPECT_EQ(copy.view(), c.view);
    EXPECT_EQ(copy.is_owned(), c.owned);
    // One check for both kinds: a copy of fixed text must share the pointer, a copy of owned text
    // must not. An empty text made by owned() counts as not owned, so it falls on the sharing
    // side.
    EXPECT_EQ(copy.view().data() == c.text.view().data(), !c.owned);
    RecordText moved = std::move(copy);
    EXPECT_EQ(moved.view(), c.view);
    EXPECT_EQ(moved.is_owned(), c.owned);
    // Moving resets the source for fixed texts too, although they have nothing to hand over.
    EXPECT_EQ(copy.view(), "");
    EXPECT_FALSE(copy.is_owned());
  }
}

}  // namespace
