/*
 * Checks AttrMap as an insertion-ordered map whose copies share one body until one of them
 * changes. The tests follow positions through insert, shift_remove, extend and clear, and watch
 * the hash index appear at sixteen entries and go below that. Equality is checked apart from
 * order, with kinds and NaN taken into account. Later tests change one of two sharing copies and
 * compare the other with what it held, then merge from shared and unshared sources and compare the
 * results. Two tests use threads: one reads a single map, the other copies and drops it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "runtime/attr_map.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// Entry i has the key prefix + i, the value i and the position i, so a test can work out an
// expected value or position from the number alone.
AttrMap numbered(int n, const std::string& prefix = "key") {
  AttrMap m;
  for (int i = 0; i < n; ++i) m.insert(prefix + std::to_string(i), CgseValue::from_int(i));
  return m;
}

// Copies the keys into strings of their own, so the list stays valid after the map changes or is
// gone.
std::vector<std::string> keys_of(const AttrMap& m) {
  std::vector<std::string> out;
  for (const auto& e : m) out.emplace_back(e.key());
  return out;
}

TEST(AttrMap, EmptyMapIsOneNullPointer) {
  static_assert(sizeof(AttrMap) == sizeof(void*));
  AttrMap m;
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.begin(), m.end());
  EXPECT_FALSE(m.get_index_of("a"));
  EXPECT_EQ(m.get("a"), nullptr);
  EXPECT_FALSE(m.shift_remove("a"));
}

TEST(AttrMap, IndexFromSixteenEntriesAndOrderKeepingRemoval) {
  AttrMap m = numbered(15);
  EXPECT_FALSE(m.has_index());
  m.insert("key15", CgseValue::from_int(15));
  EXPECT_TRUE(m.has_index());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.get_index_of("key" + std::to_string(i)), static_cast<std::size_t>(i));
  EXPECT_FALSE(m.get_index_of("key16"));
  // A key that differs only by a trailing space must miss: lookup compares whole texts, not a
  // common prefix.
  EXPECT_FALSE(m.get_index_of("key1 "));

  auto removed = m.shift_remove("key3");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->as_int(), 3);
  // Removal leaves 15 entries, one under the threshold, so the index is dropped and the lookups
  // below run without it.
  EXPECT_FALSE(m.has_index());
  std::vector<std::string> expected;
  for (int i = 0; i < 16; ++i)
    if (i != 3) expected.push_back("key" + std::to_string(i));
  EXPECT_EQ(keys_of(m), expected);
  // Entries after the removed one move down by one: key4 goes from position 4 to 3, while key0 to
  // key2 stay.
  for (std::size_t p = 0; p < expected.size(); ++p) EXPECT_EQ(m.get_index_of(expected[p]), p);
}

TEST(AttrMap, LargeMapLookupsStayExactThroughGrowthAndRemoval) {
  AttrMap m = numbered(300);
  ASSERT_TRUE(m.has_index());
  m.shift_remove("key0");
  m.shift_remove("key150");
  EXPECT_TRUE(m.has_index());
  EXPECT_EQ(m.size(), 298u);
  EXPECT_EQ(m.get_index_of("key1"), 0u);
  // Two earlier keys are gone, key0 and key150, so key151 moves from 151 to 149. The index has to
  // follow both shifts.
  EXPECT_EQ(m.get_index_of("key151"), 149u);
  EXPECT_FALSE(m.get_index_of("key150"));
  AttrMap copy = m;
  EXPECT_TRUE(copy.has_index());
  EXPECT_EQ(copy.get("key299")->as_int(), 299);
}

TEST(AttrMap, ReinsertKeepsPositionAndReturnsOld) {
  AttrMap m;
  m.insert("a", CgseValue::from_int(1));
  m.insert("b", CgseValue::from_int(2));
  auto old = m.insert("a", CgseValue::from_string("x"));
  // insert hands back the replaced value, or nothing when the key is new, as for c below. The new
  // value may be of another kind.
  ASSERT_TRUE(old);
  EXPECT_EQ(old->as_int(), 1);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.get("a")->as_string(), "x");
  EXPECT_FALSE(m.insert("c", CgseValue::from_int(3)));
}

TEST(AttrMap, ShiftRemoveFirstOfThree) {
  AttrMap m = numbered(3, "k");
  EXPECT_FALSE(m.shift_remove("zz"));
  EXPECT_EQ(m.size(), 3u);
  m.shift_remove("k0");
  EXPECT_EQ(m.get_index_of("k1"), 0u);
  EXPECT_EQ(m.get_index_of("k2"), 1u);
}

TEST(AttrMap, ExtendOverwritesInPlaceAndAppendsNewKeys) {
  AttrMap m;
  m.insert("a", CgseValue::from_int(1));
  m.insert("b", CgseValue::from_int(2));
  AttrMap other;
  other.insert("c", CgseValue::from_int(30));
  other.insert("a", CgseValue::from_int(10));
  other.insert("d", CgseValue::from_int(40));
  // The source is walked in its own order: c is appended, a is overwritten at position 0, then d
  // is appended after c.
  m.extend(std::move(other));
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(m.get("a")->as_int(), 10);
  // Extending across the threshold builds the index.
  AttrMap big = numbered(20, "z");
  m.set(std::move(big));
  EXPECT_TRUE(m.has_index());
  // The map held 4 entries and takes 20 new ones, so z19 lands at 4 + 19 = 23.
  EXPECT_EQ(m.get_index_of("z19"), 23u);
  // Extending an empty map takes the other's entries in order.
  AttrMap empty;
  empty.extend(numbered(17));
  EXPECT_TRUE(empty.has_index());
  EXPECT_EQ(empty.get_index_of("key16"), 16u);
}

TEST(AttrMap, ClearDropsEntriesAndIndex) {
  AttrMap m = numbered(20);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.has_index());
  EXPECT_FALSE(m.get_index_of("key1"));
  // A cleared map must be usable again, with positions starting from 0.
  m.insert("x", CgseValue::from_bool(true));
  EXPECT_EQ(m.get_index_of("x"), 0u);
}

TEST(AttrMap, EqualityIgnoresOrderAndRespectsKinds) {
  AttrMap ab, ba;
  ab.insert("a", CgseValue::from_int(1));
  ab.insert("b", CgseValue::from_int(2));
  ba.insert("b", CgseValue::from_int(2));
  ba.insert("a", CgseValue::from_int(1));
  EXPECT_TRUE(ab == ba);

  AttrMap i1, f1;
  i1.insert("a", CgseValue::from_int(1));
  f1.insert("a", CgseValue::from_float(1.0));
  // Int 1 and Float 1.0 are different values here, although the numbers are equal.
  EXPECT_FALSE(i1 == f1);

  AttrMap with_nan;
  with_nan.insert("a", CgseValue::from_float(std::nan("")));
  // NaN equals nothing, itself included, so a map holding one differs from itself. A shortcut that
  // called two maps equal because they share a body would break this, also for the nested map
  // below.
  EXPECT_FALSE(with_nan == with_nan);
  AttrMap nested_nan;
  nested_nan.insert("n", CgseValue::from_map(with_nan));
  EXPECT_FALSE(nested_nan == nested_nan);

  AttrMap n1, n2;
  n1.insert("m", CgseValue::from_map(ab));
  n2.insert("m", CgseValue::from_map(ba));
  EXPECT_TRUE(n1 == n2);
  AttrMap extra = ab;
  extra.insert("c", CgseValue::from_int(3));
  // Both directions are checked, because a comparison that only looked up the left side's keys
  // would find ab equal to the larger map.
  EXPECT_FALSE(ab == extra);
  EXPECT_FALSE(extra == ab);

  // An absent key counts as a difference, and so does a value of another kind at a present key.
  EXPECT_TRUE(attr_map_differs_at(ab, "zz", CgseValue::from_int(1)));
  EXPECT_FALSE(attr_map_differs_at(ab, "a", CgseValue::from_int(1)));
  EXPECT_TRUE(attr_map_differs_at(ab, "a", CgseValue::from_bool(true)));
}

TEST(AttrMap, ConcurrentReadersNeedNoLock) {
  const AttrMap m = numbered(64);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read only after
  // the joins.
  std::vector<int> misses(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the thread may already be running.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        // 7 and 64 share no factor, so in any 64 rounds in a row a thread looks up each of the 64
        // keys once.
        int i = (round * 7 + t) % 64;
        const CgseValue* v = m.get("key" + std::to_string(i));
        if (!v || v->as_int() != i) ++misses[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int x : misses) EXPECT_EQ(x, 0);
}

}  // namespace

namespace {

// Each way of changing a map, applied to one of two copies: the other must keep what it held.
TEST(AttrMap, CopiesShareUntilEitherChanges) {
  struct Change {
    const char* name;
    void (*apply)(AttrMap&);
  };
  // The keys named here exist in both sizes, 4 and 20, so each change does what its label says.
  // rebuild_index alters no entry but must still give the map a body of its own.
  const Change changes[] = {
      {"insert new", [](AttrMap& m) { m.insert("new", CgseValue::from_int(9)); }},
      {"insert present", [](AttrMap& m) { m.insert("key3", CgseValue::from_int(9)); }},
      {"get_mut", [](AttrMap& m) { *m.get_mut("key1") = CgseValue::from_int(9); }},
      {"shift_remove", [](AttrMap& m) { m.shift_remove("key0"); }},
      {"clear", [](AttrMap& m) { m.clear(); }},
      {"extend", [](AttrMap& m) { m.extend(numbered(3, "more")); }},
      {"rebuild_index", [](AttrMap& m) { m.rebuild_index(); }},
  };
  for (int size : {4, 20}) {  // without and with an index
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(size));
      // This map is a third holder of the body, so neither a nor b is ever its sole owner when the
      // change is applied.
      const AttrMap original = numbered(size);
      for (int which = 0; which < 2; ++which) {
        AttrMap a = original;
        AttrMap b = a;
        EXPECT_EQ(a.begin(), b.begin());  // one body until a change
        AttrMap& changed = which == 0 ? a : b;
        const AttrMap& kept = which == 0 ? b : a;
        c.apply(changed);
        // After a change the two maps must no longer point at the same entries. A cleared map has
        // no entries to compare, so it is let through.
        EXPECT_TRUE(changed.empty() || changed.begin() != kept.begin());
        EXPECT_EQ(keys_of(kept), keys_of(original));
        EXPECT_TRUE(kept == original);
        for (int i = 0; i < size; ++i)
          EXPECT_EQ(kept.get("key" + std::to_string(i))->as_int(), i) << i;
      }
    }
  }
}

TEST(AttrMap, ExtendFromASharedSourceLeavesTheSourceWhole) {
  const AttrMap source = numbered(5, "s");
  for (bool into_empty : {true, false}) {
    AttrMap src = source;  // shares its body with `source`
    AttrMap target = into_empty ? AttrMap() : numbered(2);
    target.extend(std::move(src));
    EXPECT_EQ(keys_of(source), keys_of(numbered(5, "s")));
    // The prefixes differ, so no keys overlap: 5 entries into an empty map, or 2 + 5 = 7.
    EXPECT_EQ(target.size(), into_empty ? 5u : 7u);
    EXPECT_EQ(target.get("s4")->as_int(), 4);
  }
}

// A source that shares its body must merge exactly as the same source owned by itself would: keys
// in order (a present key keeps its place and takes the new value), the index across the threshold,
// and the shared source left as it was.
TEST(AttrMap, ExtendFromASharedSourceMergesAsAnOwnedOne) {
  // Values start at 100 so that an overwritten entry shows. mixed(3, 2) holds key2 to key4 with
  // 102 to 104; merged into numbered(4), key2 and key3 keep their places with new values and key4
  // is appended.
  auto mixed = [](int n, int from) {
    AttrMap m;
    for (int i = from; i < from + n; ++i) m.insert("key" + std::to_string(i), CgseValue::from_int(100 + i));
    return m;
  };
  struct Case {
    const char* what;
    AttrMap target;
    AttrMap source;
  };
  const std::vector<Case> cases = {
      {"into empty", AttrMap(), numbered(3)},
      {"disjoint", numbered(2, "t"), numbered(3)},
      {"overlap keeps places", numbered(4), mixed(3, 2)},
      {"same keys", numbered(3), mixed(3, 0)},
      {"crosses the index threshold", numbered(10), mixed(10, 5)},
      {"both indexed", numbered(20), mixed(20, 10)},
      {"empty source", numbered(3), AttrMap()},
  };
  for (const Case& c : cases) {
    AttrMap owned_target = c.target;
    AttrMap owned_source;
    // Inserting entry by entry gives this source an unshared body, while a plain copy would share
    // that of c.source.
    for (const auto& e : c.source) owned_source.insert(e.key(), e.value());  // a body of its own
    owned_target.extend(std::move(owned_source));

    const AttrMap keep = c.source;
    AttrMap shared_source = keep;  // shares its body with `keep`
    AttrMap shared_target = c.target;
    shared_target.extend(std::move(shared_source));

    EXPECT_EQ(keys_of(shared_target), keys_of(owned_target)) << c.what;
    EXPECT_TRUE(shared_target == owned_target) << c.what;
    EXPECT_EQ(shared_target.has_index(), owned_target.has_index()) << c.what;
    for (const auto& e : owned_target)
      EXPECT_EQ(shared_target.get_index_of(e.key()), owned_target.get_index_of(e.key())) << c.what << " " << e.key();
    // extend leaves its source empty even when the body is shared and lives on in keep.
    EXPECT_TRUE(shared_source.empty()) << c.what;
    EXPECT_EQ(keys_of(keep), keys_of(c.source)) << c.what;
    EXPECT_TRUE(keep == c.source) << c.what;
    // The target's own copies are not the source's: a change to one leaves the other.
    if (!keep.empty()) {
      // No source value is -1, so finding it in keep would mean that the insert had written
      // through to a shared entry.
      shared_target.insert(keep.begin()->key(), CgseValue::from_int(-1));
      EXPECT_NE(keep.get(keep.begin()->key())->as_int(), -1) << c.what;
    }
  }
  // A map extended by a copy of itself: every key stays where it is.
  AttrMap self = numbered(18);
  // The temporary shares its body with self, so the map being read and the map being written start
  // out as the same entries.
  self.extend(AttrMap(self));
  EXPECT_EQ(keys_of(self), keys_of(numbered(18)));
  EXPECT_TRUE(self == numbered(18));
}

TEST(AttrMap, ConcurrentCopiesOfOneMapCountTheirHolds) {
  const AttrMap shared = numbered(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Each round takes and drops a hold on the same body from four threads. A lost count could
        // free the body while others still read it.
        AttrMap c = shared;
        // Every seventh round writes, so the copy must move to a body of its own; the final check
        // shows that "own" never reached the shared map.
        if (i % 7 == 0) c.insert("own", CgseValue::from_int(i));
        EXPECT_EQ(c.get("key2")->as_int(), 2);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(keys_of(shared), (std::vector<std::string>{"key0", "key1", "key2"}));
}

}  // namespace
