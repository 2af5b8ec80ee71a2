// QueryRoute: round-robin choice, enumeration, application names, group
// mode, capacities and names too long for an entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "topo_fixture.h"

namespace topo_test {
namespace {

// own -> a, b; a, b -> d (two equal-cost paths); own -> n (direct only);
// island#1 unreachable.
class Diamond : public ::testing::Test {
 protected:
  void SetUp() override {
    g.AddNbr("a#1", 1);
    g.AddNbr("n#1", 1);
    g.Add("own#1", To({"a#1", "b#1", "n#1"}));
    g.Add("a#1", To({"d#1", "own#1"}));
    g.Add("b#1", To({"d#1"}));
    g.Add("d#1");
    g.Add("n#1");
    g.Add("island#1", To({"own#1"}));
    g.m_db.CalcSPF();
  }
  Graph g;
};

TEST_F(Diamond, DirectNeighbourAnsweredTwice) {
  EXPECT_EQ(g.Query("n#1", 5), Hops({"n#1", "n#1"}, 1));
}

TEST_F(Diamond, EqualCostPathsAlternate) {
  const std::vector<Hop> enumerated = {{"a#1", 1}, {"b#1", 0}};
  for (const char* first : {"a#1", "b#1", "a#1", "b#1"}) {
    std::vector<Hop> got = g.Query("d#1", 5);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, first);
    EXPECT_EQ(std::vector<Hop>(got.begin() + 1, got.end()), enumerated);
  }
}

TEST_F(Diamond, CapacityLimitsTheAnswer) {
  EXPECT_EQ(g.Query("d#1", 1), Hops({"a#1"}, 1));
  EXPECT_EQ(g.Query("d#1", 2), (std::vector<Hop>{{"b#1", 0}, {"a#1", 1}}));

  TRouteEntry e[2];
  memset(e, 0xAB, sizeof e);
  uint16_t count = 0;
  g.m_db.QueryRoute("d#1", e, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(static_cast<unsigned char>(e[0].szName[0]), 0xAB) << "capacity 0 writes nothing";
}

TEST_F(Diamond, NoRouteAnswersNothing) {
  for (const char* dest : {"nobody#1", "own#1", "island#1", "island", "nobody", ""}) {
    TRouteEntry e[3];
    memset(e, 0xAB, sizeof e);
    uint16_t count = 3;
    g.m_db.QueryRoute(dest, e, &count);
    EXPECT_EQ(count, 0) << dest;
    EXPECT_EQ(e[2].szName[0], '\0') << "the capacity's entries are cleared: " << dest;
  }
}

TEST_F(Diamond, WithoutOwnerNoFirstHop) {
  g.m_db.SetOwner(nullptr);
  EXPECT_TRUE(g.Query("d#1").empty());
  EXPECT_TRUE(g.Query("d").empty());
}

// Application names: the first instance in name order that has a route.
TEST(RouteQuery, ApplicationPicksFirstReachableInstance) {
  Graph g;
  g.Add("own#1", To({"x#1", "y#1", "z#1"}));
  g.Add("app#1");  // no route
  g.Add("x#1", To({"app#2"}));
  g.Add("y#1", To({"app#2"}));
  g.Add("app#2");
  g.Add("z#1", To({"apple#1", "ap#1"}));
  g.Add("apple#1");
  g.Add("ap#1");
  g.m_db.CalcSPF();
  // The instance search already advanced app#2's position once, so entry 0
  // comes from its second parent.
  EXPECT_EQ(g.Query("app"), Hops({"y#1", "x#1", "y#1"}));
  EXPECT_EQ(g.Query("apple"), Hops({"z#1", "z#1"}));
  EXPECT_TRUE(g.Query("ap#").empty());
}

TEST(RouteQuery, LongNamesAreCut) {
  const std::string dest37 = std::string(33, 'q') + "#123";  // 37 characters
  ASSERT_EQ(dest37.size(), kNameMax);
  Graph g;
  g.Add("own#1", {{dest37}});
  g.Add(dest37);
  g.m_db.CalcSPF();

  // The destination is cut to 37 characters before the lookup.
  constexpr uint16_t kCap = 4;
  TRouteEntry e[kCap + 2];
  memset(e, 0xAB, sizeof e);
  uint16_t count = kCap;
  g.m_db.QueryRoute((dest37 + "EXTRA#9").c_str(), e, &count);
  ASSERT_EQ(count, 2);
  // The first hop's name is cut to 32 characters and terminated.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::string(e[i].szName), dest37.substr(0, 32));
    EXPECT_EQ(e[i].byFlag, 0);
  }
  for (int i = 2; i < kCap; ++i) EXPECT_EQ(e[i].szName[0], '\0');
  for (int i = kCap; i < kCap + 2; ++i) {
    for (size_t b = 0; b < sizeof(TRouteEntry); ++b) {
      EXPECT_EQ(reinterpret_cast<unsigned char*>(&e[i])[b], 0xAB) << "beyond the capacity";
    }
  }
  // Logged with the full name, once however often it is answered.
  EXPECT_EQ(g.m_owner.m_logs, std::vector<std::string>{"OSPF::QueryRoute|4013|" + dest37});
  g.Query(dest37.c_str());
  EXPECT_EQ(g.m_owner.m_logs.size(), 1u);
}

// Two first hops with long names behind one destination: each is logged the
// first time an answer cuts it; the names it pushes out of the memory of
// logged names count as new again.
TEST(RouteQuery, EachCutNameIsLoggedOnce) {
  const std::string hopA = std::string(33, 'a') + "#1";
  const std::string hopB = std::string(33, 'b') + "#1";
  Graph g;
  g.Add("own#1", {{hopA}, {hopB}});
  g.Add(hopA, {{"d#1"}});
  g.Add(hopB, {{"d#1"}});
  g.Add("d#1");
  g.m_db.CalcSPF();
  const std::string prefix = "OSPF::QueryRoute|4013|";

  ASSERT_EQ(g.Query("d#1").size(), 3u);  // the round-robin hop, then both paths
  ASSERT_EQ(g.m_owner.m_logs.size(), 1u);
  const std::string first = g.m_owner.m_logs[0];
  EXPECT_TRUE(first == prefix + hopA || first == prefix + hopB) << first;
  g.Query("d#1");
  ASSERT_EQ(g.m_owner.m_logs.size(), 2u);
  EXPECT_NE(g.m_owner.m_logs[1], first);
  for (int i = 0; i < 5; ++i) g.Query("d#1");
  g.Query(hopA.c_str());
  EXPECT_EQ(g.m_owner.m_logs.size(), 2u);

  // Enough other cut names push both out; then they are logged again.
  for (uint32_t i = 0; i < CNotedNames::kNotedNames; ++i) {
    g.m_db.m_CutNames.Note((std::string(33, 'z') + "#" + std::to_string(i)).c_str());
  }
  g.Query("d#1");
  g.Query("d#1");
  EXPECT_EQ(g.m_owner.m_logs.size(), 4u);
}

// Group mode: entry 0 stays empty, then the first hops of every instance in
// the order the instances were inserted.
class Groups : public ::testing::Test {
 protected:
  void SetUp() override {
    g.m_owner.m_groups = true;
    g.Add("own#1", To({"x#1", "y#1"}));
    g.Add("x#1", To({"app#2"}));
    g.Add("y#1", To({"app#1"}));
    g.Add("app#2");
    g.Add("app#1");
    g.Add("app#3");  // no route
    g.Add("lone#1");  // no route
    g.m_db.CalcSPF();
  }
  Graph g;
};

TEST_F(Groups, InstancesInInsertionOrder) {
  EXPECT_EQ(g.Query("app", 10), Hops({"", "x#1", "y#1"}));
  EXPECT_EQ(g.Query("app", 2), Hops({"", "x#1"}));
}

TEST_F(Groups, CapacityOneOrNoRouteAnswersNothing) {
  EXPECT_TRUE(g.Query("app", 1).empty());
  EXPECT_TRUE(g.Query("lone").empty());
  EXPECT_TRUE(g.Query("nobody").empty());
}

TEST_F(Groups, ExactNameBypassesTheIndex) {
  EXPECT_EQ(g.Query("app#1"), Hops({"y#1", "y#1"}));
}

TEST_F(Groups, RemovedInstanceLeavesItsGroup) {
  {
    ORVEK2::CAutoMutex hold(g.m_db.Lock());
    g.m_db.Remove(g.Node("app#2"));
    g.m_db.CalcSPF();
  }
  EXPECT_EQ(g.Query("app", 10), Hops({"", "y#1"}));
}

}  // namespace
}  // namespace topo_test
