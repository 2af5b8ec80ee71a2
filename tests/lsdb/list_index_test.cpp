// The index by name of the retransmission and name lists: through every
// sequence of changes, each search answers as a walk of the list would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lsdb/lsdb.h"
#include "lsdb/name_list.h"
#include "ospf/component.h"
#include "support.h"

namespace {

// Names that share prefixes and bases every which way: "n1" is a prefix of
// "n1#2", "n10#1" and "n1!"; "n1!" sorts between "n1" and "n1#1".
std::vector<std::string> NamePool() {
  std::vector<std::string> pool;
  for (const char* base : {"n1", "n10", "n1!", "n2", "a", "ab", "abc"}) {
    pool.push_back(base);
    for (int i = 1; i <= 6; ++i) pool.push_back(std::string(base) + "#" + std::to_string(i));
  }
  pool.push_back(std::string(37, 'z'));
  pool.push_back(std::string(36, 'z') + "#");
  return pool;
}

// The names searched for: every pool name, exactly and by base, and a few
// that match nothing or only as a prefix.
std::vector<std::string> Probes() {
  std::vector<std::string> probes = NamePool();
  for (const char* extra : {"n", "n1#9", "n3#1", "", "#1", "ab#", "zz", "abcd#1"}) probes.push_back(extra);
  return probes;
}

// The list's answer when walked: the first entry in list order matching.
// By base, a retransmission list takes the given name's base as a prefix
// of the entry's name; a name list compares the two bases.
int WalkFind(const std::vector<std::string>& model, const std::string& name, bool byBase,
             bool basesEqual) {
  const size_t k = BaseLen(name.c_str());
  for (size_t i = 0; i < model.size(); ++i) {
    const char* other = model[i].c_str();
    bool match;
    if (!byBase) {
      match = NameCmp(name.c_str(), other) == 0;
    } else if (basesEqual) {
      match = BaseLen(other) == k && memcmp(name.c_str(), other, k) == 0;
    } else {
      match = strncmp(name.c_str(), other, k) == 0;
    }
    if (match) return static_cast<int>(i);
  }
  return -1;
}

// Operation sequences, written as letters over a pseudo-random choice of
// names: a add, u unlink a random entry, h unlink the head, k acknowledge
// (as sent, so the entry goes), r received acknowledgement, c clear.
struct Sequence {
  const char* what;
  std::string ops;
  uint32_t seed;
};

std::vector<Sequence> Sequences() {
  return {
      {"grows past the bound, then every kind of removal", std::string(60, 'a') + "uuhkrkuh" + std::string(20, 'a'), 1},
      {"shrinks below the lower bound and grows again",
       std::string(40, 'a') + std::string(30, 'u') + std::string(40, 'a') + std::string(12, 'h'), 2},
      {"cleared while long, then refilled", std::string(50, 'a') + "c" + std::string(45, 'a') + "kkrr", 3},
      {"mixed", [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "aaauakahra"[i % 10];
         return s;
       }(), 4},
  };
}

struct Rand {
  uint32_t state;
  uint32_t Next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

std::vector<std::string> RefNames(CLsaRefList& list) {
  std::vector<std::string> names;
  for (LsaRef* e = list.First(); e != nullptr; e = list.Next(e)) names.push_back(e->m_pLsa->Name());
  return names;
}

void ExpectSameAnswers(CLsaRefList& list, const std::vector<std::string>& model, const std::string& where) {
  ASSERT_EQ(RefNames(list), model) << where;
  ASSERT_EQ(list.Count(), model.size()) << where;
  std::vector<LsaRef*> entries;
  for (LsaRef* e = list.First(); e != nullptr; e = list.Next(e)) entries.push_back(e);
  for (const std::string& probe : Probes()) {
    for (bool byBase : {false, true}) {
      const int want = WalkFind(model, probe, byBase, false);
      LsaRef* got = list.Find(probe.c_str(), byBase);
      ASSERT_EQ(got, want < 0 ? nullptr : entries[static_cast<size_t>(want)])
          << where << ": " << probe << (byBase ? " by base" : "");
    }
  }
}

}  // namespace

// Entries may repeat a name (the list itself refuses none): the first in
// list order is the answer, and unlinking it makes the next one it.
TEST(ListIndex, RetransmissionListAnswersAsItsWalk) {
  const std::vector<std::string> pool = NamePool();
  for (const Sequence& seq : Sequences()) {
    CLsdb db;
    std::vector<TNode*> lsas;
    for (const std::string& n : pool) {
      lsas.push_back(new TNode(n.c_str(), 0));
      ASSERT_TRUE(db.Insert(lsas.back()));
    }
    CLsaRefList list;
    std::vector<std::string> model;
    Rand rand{seq.seed};
    for (size_t step = 0; step < seq.ops.size(); ++step) {
      const char op = seq.ops[step];
      if (op == 'a') {
        TNode* lsa = lsas[rand.Next(static_cast<uint32_t>(lsas.size()))];
        ASSERT_EQ(list.Add(lsa), 0);
        model.push_back(lsa->Name());
      } else if (op == 'c') {
        list.Clear();
        model.clear();
      } else if (!model.empty()) {
        const size_t i = op == 'h' ? 0 : rand.Next(static_cast<uint32_t>(model.size()));
        // The entry a search by its name finds: the first of that name.
        const size_t first = static_cast<size_t>(WalkFind(model, model[i], false, false));
        LsaRef* e = list.Find(model[i].c_str(), false);
        ASSERT_NE(e, nullptr);
        if (op == 'u' || op == 'h') {
          list.Unlink(e);
        } else {
          e->m_byPending = 0;
          if (op == 'k') {
            list.Acknowledge(model[i].c_str(), false);
          } else {
            CLsaRefList::NoteSent(e);
            list.AckReceived(model[i].c_str(), false);
          }
        }
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(first));
      }
      ExpectSameAnswers(list, model, std::string(seq.what) + ", step " + std::to_string(step));
    }
    list.Clear();
  }
}

// Queueing through a long list: an entry queued again stays where it was,
// and one for a new name goes to the end.
TEST(ListIndex, QueueOnALongListKeepsOrder) {
  CLsdb db;
  CNbr nbr;
  std::vector<std::string> model;
  for (int i = 0; i < 80; ++i) {
    const std::string name = "q" + std::to_string(i) + "#1";
    TNode* lsa = new TNode(name.c_str(), 0);
    ASSERT_TRUE(db.Insert(lsa));
    Queue(&nbr, lsa);
    model.push_back(name);
  }
  for (int i = 0; i < 80; i += 7) Queue(&nbr, db.Find(model[static_cast<size_t>(i)].c_str()));
  EXPECT_EQ(RefNames(nbr.m_lstRetrans), model);
  // By base "q1" is a prefix of q1#1, q10#1, q11#1, ...: the first queued wins.
  LsaRef* e = nbr.m_lstRetrans.Find("q1#5", true);
  EXPECT_TRUE(nbr.m_lstRetrans.m_Index.On());  // searched while long: the index answered
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->m_pLsa->Name(), "q1#1");
  nbr.m_lstRetrans.Unlink(e);
  e = nbr.m_lstRetrans.Find("q1#5", true);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->m_pLsa->Name(), "q10#1");
  nbr.m_lstRetrans.Clear();
}

// An unlinked entry is kept for the next Add, which must still give a
// fresh one: unsent, pending, with nothing unmatched.
TEST(ListIndex, EntryReusedAfterAnUnlinkStartsAfresh) {
  CLsdb db;
  TNode* a = new TNode("a#1", 0);
  TNode* b = new TNode("b#1", 0);
  ASSERT_TRUE(db.Insert(a));
  ASSERT_TRUE(db.Insert(b));
  b->m_dwSeq = 7;
  CLsaRefList list;
  ORVEK2::CAutoMutex lock(list.Lock());
  ASSERT_EQ(list.Add(a), 0);
  LsaRef* used = list.Find("a#1", false);
  ASSERT_NE(used, nullptr);
  used->m_byPending = 0;
  used->m_bySends = 9;
  CLsaRefList::NoteSent(used);
  CLsaRefList::NoteSent(used);
  list.Unlink(used);

  ASSERT_EQ(list.Add(b), 0);
  LsaRef* e = list.Find("b#1", false);
  ASSERT_EQ(e, used);  // the kept storage
  EXPECT_EQ(e->m_pLsa, b);
  EXPECT_EQ(e->m_bySends, 0);
  EXPECT_EQ(e->m_byPending, 1);
  EXPECT_EQ(e->Unmatched(), 0);
  EXPECT_EQ(e->UnmatchedOlder(), 0);
  EXPECT_FALSE(CLsaRefList::SentCurrent(e));
  EXPECT_EQ(list.Next(e), nullptr);
  EXPECT_EQ(list.Count(), 1u);
  list.Clear();
}

TEST(ListIndex, NameListAnswersAsItsWalk) {
  const std::vector<std::string> pool = NamePool();
  for (const Sequence& seq : Sequences()) {
    CNameList list;
    std::vector<std::string> model;
    Rand rand{seq.seed};
    for (size_t step = 0; step < seq.ops.size(); ++step) {
      const char op = seq.ops[step];
      if (op == 'a') {
        const std::string& n = pool[rand.Next(static_cast<uint32_t>(pool.size()))];
        ASSERT_EQ(list.Append(NewNameRec(n.c_str())), 0);
        model.push_back(n);
      } else if (op == 'c') {
        list.Destroy();
        list.Init();
        model.clear();
      } else if (!model.empty()) {
        if (op == 'h') {
          delete list.PopFront();
          model.erase(model.begin());
        } else {
          const size_t i = rand.Next(static_cast<uint32_t>(model.size()));
          const size_t first = static_cast<size_t>(WalkFind(model, model[i], false, true));
          delete list.RemoveByName(model[i].c_str());
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(first));
        }
      }
      std::vector<NameRec*> recs;
      std::vector<std::string> names;
      for (NameRec* r = list.First(); r != nullptr; r = r->m_pNext) {
        recs.push_back(r);
        names.push_back(r->Name());
      }
      const std::string where = std::string(seq.what) + ", step " + std::to_string(step);
      ASSERT_EQ(names, model) << where;
      for (const std::string& probe : Probes()) {
        for (bool byBase : {false, true}) {
          const int want = WalkFind(model, probe, byBase, true);
          ASSERT_EQ(list.Find(probe.c_str(), byBase), want < 0 ? nullptr : recs[static_cast<size_t>(want)])
              << where << ": " << probe << (byBase ? " by base" : "");
        }
      }
    }
  }
}

namespace {

struct Rec {
  explicit Rec(const std::string& n) { CopyName(name, n.c_str()); }
  char name[kNameField];
  Rec* m_pNext = nullptr;
  ListIndexLinks<Rec> m_Index;
};

const char* RecName(const Rec* r) { return r->name; }
uint64_t RecHead(const Rec* r) { return NameFieldHead(r->name); }

}  // namespace

// When its places run out the index numbers the list afresh from its head
// (the list has moved on by then) and still finds the first of equal names.
// Through it all the bytes the links leave to the record keep their values.
TEST(ListIndex, PlacesNumberedAfreshWhenUsedUp) {
  std::vector<Rec> recs;
  for (const char* n : {"b", "a", "b", "c", "a", "b", "d", "a", "c", "b", "a", "d", "b", "a"}) {
    recs.emplace_back(n);
  }
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].m_Index.m_dwOwn0 = 0xF0 | static_cast<uint32_t>(i);
    recs[i].m_Index.m_dwOwn1 = 0x80 + static_cast<uint32_t>(i);
  }
  for (size_t i = 0; i < 3; ++i) recs[i].m_pNext = &recs[i + 1];
  CListIndex<Rec, &RecName, &RecHead> index(6);
  size_t head = 0;
  index.Build(&recs[0], 4);
  for (size_t end = 4; end < recs.size(); ++end) {
    index.Remove(&recs[head++]);
    recs[end - 1].m_pNext = &recs[end];
    index.Append(&recs[end]);
    for (const char* n : {"a", "b", "c", "d"}) {
      Rec* want = nullptr;
      for (size_t i = head; i <= end && want == nullptr; ++i) {
        if (strcmp(recs[i].name, n) == 0) want = &recs[i];
      }
      EXPECT_EQ(index.FindName(n), want) << n << " with the list at " << head << ".." << end;
      EXPECT_EQ(index.FindPrefix(n, 1), want) << n << " with the list at " << head << ".." << end;
    }
  }
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].m_Index.m_dwOwn0, 0xF0 | i) << i;
    EXPECT_EQ(recs[i].m_Index.m_dwOwn1, 0x80 + i) << i;
  }
}
