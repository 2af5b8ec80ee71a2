// The interned-name table: shared entries found by name, freed with their
// last reference, safe from many threads, and refusing cleanly when full.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lsdb/lsdb.h"
#include "lsdb/name_table.h"
#include "support.h"

using namespace lsdbtest;

namespace {

std::string Name(uint32_t i) { return "peer-" + std::to_string(i) + "#" + std::to_string(i % 7); }

// Lifts a limit set by a test, whatever happens in it.
struct LimitGuard {
  ~LimitGuard() { SetInternedNameLimit(UINT32_MAX); }
};

}  // namespace

// Random interning and releasing against a model of reference counts:
// enough names that the set grows several times and removals shift runs.
// Names of every length, 1 to 37, come and go too, so freed entries of each
// size are taken up again by other names of that size, some by a shorter
// name than before, and entries are cut across chunk ends. A held name
// reads back whole, zero to the end of its last word, has an id of its
// own, and is found again by name.
TEST(NameTable, MatchesAModelThroughGrowthAndRemoval) {
  struct Case {
    const char* what;
    std::string (*name)(uint32_t);
    uint32_t names;
    uint32_t dropOneIn;  // a step drops a reference one time in this many
    int steps;
    int checkEvery;
  };
  const Case cases[] = {
      {"peer names", Name, 3000, 3, 60000, 997},
      {"every length",
       [](uint32_t i) { return (std::to_string(i) + "-" + std::string(kNameMax, 'q')).substr(0, 1 + i % kNameMax); },
       4000, 2, 80000, 4999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t base = InternedNames();
    std::mt19937 rng(5);
    std::map<std::string, std::vector<uint32_t>> held;  // name -> ids of its references
    size_t refs = 0;
    for (int step = 0; step < c.steps; ++step) {
      const std::string name = c.name(rng() % c.names);
      auto it = held.find(name);
      if (rng() % c.dropOneIn != 0 || it == held.end()) {
        uint32_t id = 0;
        ASSERT_TRUE(InternName(name.c_str(), &id));
        if (it != held.end()) {
          ASSERT_EQ(id, it->second.front()) << name;
        }
        held[name].push_back(id);
        ++refs;
      } else {
        NameRelease(it->second.back());
        it->second.pop_back();
        --refs;
        if (it->second.empty()) held.erase(it);
      }
      if (step % c.checkEvery == 0) {
        ASSERT_EQ(InternedNames(), base + held.size()) << "step " << step;
        std::map<uint32_t, std::string> byId;
        for (const auto& [n, ids] : held) {
          ASSERT_TRUE(byId.emplace(ids.front(), n).second) << n << " shares an id with " << byId[ids.front()];
          const char* text = NameText(ids.front());
          ASSERT_EQ(std::string(text, n.size()), n);
          for (size_t i = n.size(); i < NameTextBytes(n.size()); ++i) ASSERT_EQ(text[i], '\0') << n << " at " << i;
        }
      }
    }
    EXPECT_GT(refs, 0u);
    for (auto& [n, ids] : held) {
      for (uint32_t id : ids) NameRelease(id);
    }
    EXPECT_EQ(InternedNames(), base);
  }
}

TEST(NameTable, NamesCutAt37BytesAndEmptyNamesShareOneEntry) {
  const uint32_t base = InternedNames();
  const std::string a(37, 'x');
  uint32_t x = 0, y = 0, e = 1;
  ASSERT_TRUE(InternName((a + "tail").c_str(), &x));
  ASSERT_TRUE(InternName((a + "other").c_str(), &y));
  EXPECT_EQ(x, y);
  EXPECT_EQ(std::string(NameText(x)), a);
  for (size_t i = a.size(); i < kNameField; ++i) EXPECT_EQ(NameText(x)[i], '\0');
  ASSERT_TRUE(InternName("", &e));
  EXPECT_EQ(e, kEmptyNameId);
  EXPECT_STREQ(NameText(e), "");
  EXPECT_EQ(InternedNames(), base + 1);
  NameRelease(x);
  NameRelease(y);
  NameRelease(e);
  EXPECT_EQ(InternedNames(), base);
}

// Copies and moves of links share and hand on references; an LSA's names
// go with it, and links dropped by a shorter instance let theirs go.
TEST(NameTable, LinksHoldTheirNamesAndLetThemGo) {
  const uint32_t base = InternedNames();
  {
    LSALink a{1, 0, 0};
    ASSERT_TRUE(a.SetName("only#1"));
    LSALink b = a;
    LSALink c = std::move(a);
    EXPECT_EQ(a.NameId(), kEmptyNameId);
    EXPECT_EQ(b.NameId(), c.NameId());
    a = b;
    LSALink& self = a;
    a = self;  // onto itself
    EXPECT_STREQ(a.Name(), "only#1");
    EXPECT_EQ(InternedNames(), base + 1);
    ASSERT_TRUE(c.SetName("other#1"));
    EXPECT_EQ(InternedNames(), base + 2);
  }
  EXPECT_EQ(InternedNames(), base);

  std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", {{1, 0, 0, "a#9"}, {1, 0, 0, "b#9"}, {1, 0, 0, "c#9"}})));
  ASSERT_TRUE(lsa->GrowLinks(8));
  EXPECT_EQ(InternedNames(), base + 4);  // its own name and its links'
  const auto shorter = WireLsa("n#1", {{1, 0, 0, "c#9"}}, 0, 2);
  ASSERT_EQ(lsa->Decode(nullptr, shorter.data(), static_cast<uint32_t>(shorter.size()), 0), 0);
  EXPECT_EQ(InternedNames(), base + 2);
  lsa.reset();
  EXPECT_EQ(InternedNames(), base);
}

// Peers can name ever new nodes: the table holds only what LSAs hold.
TEST(NameTable, ChurnOfPeerNamesLeavesNothingBehind) {
  const uint32_t base = InternedNames();
  std::vector<std::unique_ptr<TNode>> kept;
  for (uint32_t round = 0; round < 50; ++round) {
    kept.clear();
    for (uint32_t i = 0; i < 40; ++i) {
      const uint32_t k = round * 40 + i;
      kept.emplace_back(FromWire(WireLsa(Name(k), {{1, 0, 0, Name(k + 1)}, {2, 1, 0, Name(k + 2)}})));
    }
    ASSERT_EQ(InternedNames(), base + 42) << "round " << round;  // names k .. k + 41
  }
  kept.clear();
  EXPECT_EQ(InternedNames(), base);
}

// A name that cannot be interned is handled as a link array that cannot be
// had: the LSA keeps its header and no links, and the owner is told.
TEST(NameTable, FullTableLeavesDecodedLsasWithoutLinks) {
  AgeWheelReset();
  LimitGuard lift;
  FakeOwner owner;
  const auto one = WireLsa("n#1", {{1, 0, 0, "held#1"}});
  const auto two = WireLsa("n#1", {{1, 0, 0, "held#1"}, {1, 0, 0, "fresh#1"}}, 0, 2);
  std::unique_ptr<TNode> lsa(FromWire(one, &owner));
  ASSERT_EQ(lsa->m_wLinkNum, 1);
  LSALink keep;
  ASSERT_TRUE(keep.SetName("held#1"));
  SetInternedNameLimit(InternedNames());

  EXPECT_EQ(lsa->Decode(&owner, two.data(), static_cast<uint32_t>(two.size()), 0), 1);
  EXPECT_EQ(lsa->m_wLinkNum, 0);
  EXPECT_EQ(lsa->m_wLength, lsa->HeadLen());
  EXPECT_EQ(lsa->m_dwSeq, 2u);
  std::unique_ptr<TNode> fresh(FromWire(two, &owner));
  EXPECT_EQ(fresh->m_wLinkNum, 0);
  EXPECT_EQ(fresh->m_wLength, fresh->HeadLen());
  EXPECT_EQ(owner.notices, (std::vector<std::string>{"CLSA::Decode:4013", "CLSA::CLSA:4013"}));
  // A name already held is still shared.
  std::unique_ptr<TNode> held(FromWire(one, &owner));
  EXPECT_EQ(held->m_wLinkNum, 1);

  SetInternedNameLimit(UINT32_MAX);
  EXPECT_EQ(lsa->Decode(&owner, two.data(), static_cast<uint32_t>(two.size()), 0), 0);
  EXPECT_EQ(lsa->m_wLinkNum, 2);
  EXPECT_STREQ(lsa->m_pLinks[1].Name(), "fresh#1");
}

// A record whose own name cannot be kept is nameless, and the database
// refuses it as it refuses a taken name.
TEST(NameTable, FullTableLeavesANewRecordNamelessAndRefused) {
  LimitGuard lift;
  CLsdb db;
  TNode named("named#1", 0);
  ASSERT_TRUE(named.Named());
  SetInternedNameLimit(InternedNames());
  TNode* twin = new TNode("named#1", 0);
  TNode nameless("nameless#1", 0);
  EXPECT_TRUE(twin->Named());
  EXPECT_FALSE(nameless.Named());
  EXPECT_STREQ(nameless.Name(), "");
  EXPECT_EQ(nameless.HeadLen(), 13);
  TNode empty("", 0);  // the empty name takes no entry: kept even now
  EXPECT_TRUE(empty.Named());
  EXPECT_NE(empty.NameId(), nameless.NameId());
  EXPECT_FALSE(db.Insert(&nameless));
  EXPECT_EQ(db.Count(), 0u);
  ASSERT_TRUE(db.Insert(twin));
  EXPECT_EQ(db.Find("named#1"), twin);
  db.Remove(twin);  // the database's reference was the only one
}

// Work threads of several components intern, share and drop overlapping
// names at once (the table is module-wide).
TEST(NameTableThreaded, ThreadsInterningAndDroppingTheSameNames) {
  const uint32_t base = InternedNames();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(static_cast<uint32_t>(t));
      std::vector<LSALink> links(64);
      for (int step = 0; step < 20000; ++step) {
        LSALink& l = links[rng() % links.size()];
        if (rng() % 4 == 0) {
          l = links[rng() % links.size()];
        } else {
          const std::string name = Name(rng() % 100);
          ASSERT_TRUE(l.SetName(name.c_str()));
          ASSERT_STREQ(l.Name(), name.c_str());
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(InternedNames(), base);
}
