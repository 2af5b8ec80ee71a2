// The flood rule, the totals over the neighbour table and the name pool,
// on a component whose neighbour table the test fills.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ospf/component.h"
#include "support.h"

using namespace lsdbtest;

namespace {

struct NbrKind {
  const char* name;
  uint8_t flag, floodType, oldAR, fromO1;
};

// One neighbour of every kind the rule tells apart.
const NbrKind kNbrs[] = {
    {"srv#1", 0, 0, 0, 0},   {"cli#1", 1, 0, 0, 0},   {"ft1#1", 0, 1, 0, 0},
    {"ft3#1", 0, 3, 0, 0},   {"ft2#1", 1, 2, 0, 0},   {"o1old#1", 0, 0, 1, 1},
    {"o1new#1", 0, 0, 0, 1}, {"old#1", 0, 0, 1, 0},
};

// Gives each test a component with one neighbour of each kind in kNbrs. Tables that the component
// did not make are owned by the fixture, and a non-null ownNbrs or ownPool records that for
// TearDown.
class Flood : public ::testing::Test {
 protected:
  void SetUp() override {
    ospf = std::make_unique<OSPF>();
    // The component may or may not make its tables itself.
    if (!ospf->m_pNbrs) {
      ownNbrs = std::make_unique<CNbrList>();
      ospf->m_pNbrs = ownNbrs.get();
    }
    if (!ospf->m_pNameFree) {
      ownPool = std::make_unique<CNameList>();
      ospf->m_pNameFree = ownPool.get();
    }
    for (const NbrKind& s : kNbrs) {
      CNbr* n = NewNbr(s.name, s.flag);
      n->m_byFloodType = s.floodType;
      n->m_bIsOldAR = s.oldAR;
      n->m_bIsFromO1 = s.fromO1;
      ASSERT_TRUE(ospf->m_pNbrs->Append(n));
    }
  }
  void TearDown() override {
    // The lists return their name records to the pool, so this has to happen while m_pNameFree is
    // still set.
    for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) n->ClearLists(ospf->m_pNameFree);
    // Tables owned by the fixture are detached before the component is destroyed, so that it does
    // not go down pointing at them.
    if (ownNbrs) ospf->m_pNbrs = nullptr;
    if (ownPool) ospf->m_pNameFree = nullptr;
    ospf.reset();
  }

  // Names come in table order, each followed by a space, which is why the expected strings end in
  // one.
  std::string Queued() {
    std::string out;
    for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) {
      if (n->m_lstRetrans.Count() > 0) out += std::string(n->m_szNbrName) + " ";
    }
    return out;
  }

  std::unique_ptr<OSPF> ospf;
  std::unique_ptr<CNbrList> ownNbrs;
  std::unique_ptr<CNameList> ownPool;
};

}  // namespace

// With setting 2 and own 0, cli#1 and ft2#1 drop out because their flag is 1; with own 1 they are
// back. o1old#1 is queued only for own LSAs, and ft1#1, ft3#1 and o1new#1 in no row.
TEST_F(Flood, RuleTable) {
  struct Case {
    uint8_t floodTypeSetting;
    int own;
    const char* except;
    const char* queued;
  } cases[] = {
      {0, 0, nullptr, "srv#1 cli#1 ft2#1 old#1 "},
      {0, 1, nullptr, "srv#1 cli#1 ft2#1 o1old#1 old#1 "},
      {1, 0, nullptr, "srv#1 cli#1 ft2#1 old#1 "},
      {2, 0, nullptr, "srv#1 old#1 "},  // relaying skips clients
      {2, 1, nullptr, "srv#1 cli#1 ft2#1 o1old#1 old#1 "},
      {0, 1, "cli#1", "srv#1 ft2#1 o1old#1 old#1 "},
      {2, 0, "srv#1", "old#1 "},
      {3, 1, nullptr, ""},
      {3, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flood_type " << int(c.floodTypeSetting) << " own "
                                    << c.own << " except " << (c.except ? c.except : "-"));
    TNode* lsa = new TNode("x#1", 0);
    ASSERT_TRUE(ospf->m_Lsdb.Insert(lsa));
    ospf->m_nFloodType = c.floodTypeSetting;
    // The counter keeps running across the cases, so each one checks the difference. Setting 3
    // queues nothing and does not count as a flood.
    const uint32_t before = ospf->m_nFloodTimes;
    ospf->FloodLsa(lsa, c.except, c.own);
    EXPECT_EQ(Queued(), c.queued);
    EXPECT_EQ(ospf->m_nFloodTimes - before, c.floodTypeSetting == 3 ? 0u : 1u);
    // Each queued entry holds its own reference.
    EXPECT_EQ(lsa->m_wRefCount, 1 + ospf->RetransCount());
    // The queued entries go first, so the next case starts with empty lists. That leaves the
    // database's reference as the last one, and the LSA must not be used after Remove.
    for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) n->m_lstRetrans.Clear();
    ospf->m_Lsdb.Remove(lsa);
  }
}

TEST_F(Flood, RefloodingKeepsOneEntryPerNeighbour) {
  TNode* lsa = new TNode("x#1", 0);
  ASSERT_TRUE(ospf->m_Lsdb.Insert(lsa));
  ospf->FloodLsa(lsa, nullptr, 1);
  const uint32_t once = ospf->RetransCount();
  // The second flood is counted in m_nFloodTimes but finds the LSA already queued at each
  // neighbour, so no entry is added.
  ospf->FloodLsa(lsa, nullptr, 1);
  EXPECT_EQ(ospf->RetransCount(), once);
  EXPECT_EQ(ospf->m_nFloodTimes, 2u);
}

TEST_F(Flood, TotalsOverTheTable) {
  CNbr* srv = ospf->m_pNbrs->Find("srv#1");
  CNbr* cli = ospf->m_pNbrs->Find("cli#1");
  srv->AddRequest("a#1", ospf->m_pNameFree);
  srv->AddRequest("b#1", ospf->m_pNameFree);
  cli->AddRequest("a#1", ospf->m_pNameFree);
  // Entries are counted, not distinct names: a#1 is requested from two neighbours and counts
  // twice, 2 + 1 = 3. The retransmission total below treats y the same way.
  EXPECT_EQ(ospf->RequestCount(), 3u);
  TNode* x = new TNode("x#1", 0);
  TNode* y = new TNode("y#1", 0);
  ASSERT_TRUE(ospf->m_Lsdb.Insert(x));
  ASSERT_TRUE(ospf->m_Lsdb.Insert(y));
  Queue(srv, x);
  Queue(srv, y);
  Queue(cli, y);
  EXPECT_EQ(ospf->RetransCount(), 3u);
}

TEST_F(Flood, NamePool) {
  // An empty pool gives null and does not make a record.
  EXPECT_EQ(ospf->TakeName(), nullptr);
  // Taken before the record exists, so an equal count after ReleaseName shows that the name was
  // let go while the record itself stayed in the pool.
  const uint32_t held = InternedNames();
  NameRec* r = NewNameRec("pooled-n#1");
  ASSERT_NE(r, nullptr);
  ospf->ReleaseName(r);
  EXPECT_EQ(InternedNames(), held);  // a spare record keeps no name alive
  ospf->ReleaseName(nullptr);
  EXPECT_EQ(ospf->m_pNameFree->Count(), 1u);
  EXPECT_EQ(ospf->TakeName(), r);
  // A record taken from the pool is unlinked from it and belongs to the caller, who deletes it
  // here.
  EXPECT_EQ(r->m_pNext, nullptr);
  delete r;
}

// A report thread counting entries and reading the database under their
// locks while the work thread queues, acknowledges, inserts and removes.
TEST_F(Flood, ThreadedReportsReadWhileTheWorkThreadChangesLists) {
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    while (!stop) {
      EXPECT_LE(ospf->RetransCount(), 5u);  // one entry on each of the five it floods to
      // The lock is held for the whole walk, because the work thread may remove the node being
      // read.
      ORVEK2::CAutoMutex hold(ospf->m_Lsdb.Lock());
      for (TNode* n = ospf->m_Lsdb.Head(); n; n = static_cast<TNode*>(n->Next())) {
        EXPECT_EQ(n->Name()[0], 'l');
      }
    }
  });
  for (int round = 0; round < 300; ++round) {
    // Only five names are used, so from round 5 on the first Insert is refused as a duplicate. The
    // old LSA is then removed and the same new object is inserted in its place.
    TNode* a = new TNode(("l" + std::to_string(round % 5) + "#1").c_str(), 0);
    if (!ospf->m_Lsdb.Insert(a)) {
      ospf->m_Lsdb.Remove(ospf->m_Lsdb.Find(a->Name()));
      ASSERT_TRUE(ospf->m_Lsdb.Insert(a));
    }
    ospf->FloodLsa(a, nullptr, 1);
    for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) {
      if (LsaRef* e = n->m_lstRetrans.First()) e->m_byPending = 0;
      // Each entry is dropped in the round that queued it, so no neighbour holds more than one.
      // The reporter's limit of five depends on this.
      n->DelRetrans(a->Name(), false);
    }
  }
  // The flag must be set before the join, since the reporter loops until it sees it.
  stop = true;
  reporter.join();
}
