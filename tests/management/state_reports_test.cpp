// Reports of state: neighbours, retransmission backlog, proxy and version
// names, age bins.
#include "mgr_fixture.h"

namespace mgrtest {
namespace {

using StateReports = ComponentFixture;

// Expected declarations for function 14, in the form ColumnDecls gives. Only m_byFloodType is an
// integer column, which matches the row kinds SSISSS.
const std::vector<std::string> kNbrColumns = {
    "nbrname:S:255:4",    "m_byFlag:S:255:4",    "m_byFloodType:I:255:4",
    "m_bIsOldAR:S:255:4", "m_bIsFromO1:S:255:4", "m_byType:S:255:4"};

// An empty table still declares its columns, so the host can tell no neighbours from a failed
// call.
TEST_F(StateReports, NbrWithoutNeighboursAnswersColumnsOnly) {
  ASSERT_EQ(Call(14), 0u);
  EXPECT_EQ(ColumnDecls(answer), kNbrColumns);
  EXPECT_TRUE(answer.Cells().empty());
}

TEST_F(StateReports, NbrRowsInTableOrderWithTheirTexts) {
  // A flag of 0 or 1 has its own text, while 2 and 200 both read UnKnown. For type, oldAR and
  // fromO1 the values 7, 9 and 4 read the same as 1, so these are tested for nonzero, not for
  // equality with 1. The flood type is passed through as a number.
  const struct {
    const char* name;
    uint8_t flag, type, flood, oldAR, fromO1;
    std::vector<std::string> row;
  } cases[] = {
      {"srv#1", 0, 0, 0, 0, 0, {"srv#1", "Server", "0", "false", "false", "Default"}},
      {"cli#2", 1, 1, 2, 1, 1, {"cli#2", "Client", "2", "true", "true", "Need Proxy"}},
      {"odd#3", 2, 0, 3, 0, 0, {"odd#3", "UnKnown", "3", "false", "false", "Default"}},
      {"big#4", 200, 7, 1, 9, 4, {"big#4", "UnKnown", "1", "true", "true", "Need Proxy"}},
  };
  for (const auto& c : cases) AddNbr(c.name, c.flag, c.type, c.flood, c.oldAR, c.fromO1);
  ASSERT_EQ(Call(14), 0u);
  EXPECT_EQ(ColumnDecls(answer), kNbrColumns);
  ASSERT_EQ(answer.RowCount(), std::size(cases));
  for (size_t r = 0; r < std::size(cases); ++r) {
    EXPECT_EQ(RowText(answer, r), cases[r].row) << r;
    EXPECT_EQ(RowKinds(answer, r), "SSISSS") << r;
  }
}

// Entries are summed per neighbour, without merging equal names: x#1 is owed to both a and b,
// giving 2 + 1 = 3, and r1#1 is requested from both, giving 3 + 2 = 5.
TEST_F(StateReports, RetransNumSumsOverAllNeighbours) {
  CNbr* a = AddNbr("a#1");
  CNbr* b = AddNbr("b#1");
  AddNbr("c#1");  // nothing owed, nothing requested
  TNode* x = AddLsa("x#1");
  TNode* y = AddLsa("y#1");
  ASSERT_EQ(a->m_lstRetrans.Add(x), 0);
  ASSERT_EQ(a->m_lstRetrans.Add(y), 0);
  ASSERT_EQ(b->m_lstRetrans.Add(x), 0);
  for (const char* n : {"r1#1", "r2#1", "r3#1"}) a->AddRequest(n, ospf->m_pNameFree);
  for (const char* n : {"r1#1", "r4#1"}) b->AddRequest(n, ospf->m_pNameFree);

  ASSERT_EQ(Call(7), 0u);
  EXPECT_EQ(ColumnDecls(answer),
            (std::vector<std::string>{"retranslsanum:I:255:4", "retranslsrnum:I:255:4"}));
  ASSERT_EQ(answer.RowCount(), 1u);
  EXPECT_EQ(RowText(answer, 0), (std::vector<std::string>{"3", "5"}));
  // Emptied while the neighbours and the LSAs both still exist, so that teardown starts with no
  // entries referring to x and y.
  a->m_lstRetrans.Clear();
  b->m_lstRetrans.Clear();
}

const std::vector<std::string> kProxyColumns = {
    "getallproxyname:S:255:4", "getstartedproxyname:S:255:4", "getversionname:S:255:4"};

TEST_F(StateReports, ProxyNameListsEachNameWithItsComma) {
  // The second text comes from the links of the component's own LSA, not from the configured
  // names. It takes links whose state is not kLinkNormal, so n#1 is left out while the withdrawn
  // q#2 is listed.
  const struct {
    std::vector<const char*> proxies;
    std::vector<LinkDef> ownLinks;
    std::vector<const char*> versions;
    bool ownLsa;
    std::vector<std::string> row;
  } cases[] = {
      {{}, {}, {}, false, {"", "", ""}},
      {{"p#1", "q#2"},
       {{"n#1", 0, kLinkNormal}, {"p#1", 1, kLinkProxy}, {"q#2", 1, kLinkWithdrawn}},
       {"old#1"},
       true,
       {"p#1,q#2,", "p#1,q#2,", "old#1,"}},
      // No proxies configured: links with a state are listed all the same.
      {{}, {{"p#1", 1, kLinkProxy}, {"m#5", 0, kLinkNormal}}, {"v1#1", "v2#1"}, true,
       {"", "p#1,", "v1#1,v2#1,"}},
      // Without an own LSA the second text is empty.
      {{"p#1"}, {}, {}, false, {"p#1,", "", ""}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Names and LSAs would add up from case to case, so each case gets a new component, which then
    // needs its own name set again.
    ospf = std::make_unique<OSPF>();
    CopyName(ospf->m_szOwnName, "me#1");
    AddNames(ospf->m_ProxyNames, c.proxies);
    AddNames(ospf->m_OldArNames, c.versions);
    if (c.ownLsa) AddLsa("me#1", c.ownLinks);
    ASSERT_EQ(Call(12), 0u) << i;
    EXPECT_EQ(ColumnDecls(answer), kProxyColumns) << i;
    ASSERT_EQ(answer.RowCount(), 1u) << i;
    EXPECT_EQ(RowText(answer, 0), c.row) << i;
  }
}

TEST_F(StateReports, StartedProxyTextGrowsPastItsFirstBuffer) {
  // One configured proxy gives a first buffer of 39 bytes; 60 long names
  // need more than two growth steps.
  AddNames(ospf->m_ProxyNames, {"p#1"});
  std::vector<std::string> names;
  std::vector<LinkDef> links;
  std::string expected;
  // The names have 31 or 32 characters. With their commas that makes 10 * 32 + 50 * 33 = 1970
  // characters to come out whole.
  for (int i = 0; i < 60; ++i) names.push_back("proxied-node-with-a-long-name#" + std::to_string(i));
  // The links keep bare pointers into these strings, so names must be complete before the first
  // one is taken: a later push_back could move the strings and leave the pointers dangling.
  for (const auto& n : names) {
    links.push_back({n.c_str(), 1, kLinkProxy});
    expected += n + ",";
  }
  AddLsa("me#1", links);
  ASSERT_EQ(Call(12), 0u);
  ASSERT_EQ(answer.RowCount(), 1u);
  EXPECT_EQ(answer.StringAt(0, 1), expected);
}

TEST_F(StateReports, AgeBinsAnswerBinAgeAndNames) {
  const struct {
    uint16_t clock;
    uint16_t bin;
    int age;
  } cases[] = {
      {5, 3600, 6},   // the bin is ahead of the clock: the age wraps
      {100, 40, 60},
      {100, 100, 0},
      {0, 0, 0},
      {3600, 1, 3599},
      {0, 3600, 1},
  };
  for (const auto& c : cases) {
    // The wheel is emptied before the old component goes, so that it no longer refers to an LSA of
    // the case before.
    AgeWheelReset();
    ospf = std::make_unique<OSPF>();
    TNode* lsa = AddLsa("a#1");
    g_wAgeClock = c.clock;
    // Works backwards from the wanted bin to the age that leads there. With clock 5 and bin 3600
    // the difference is negative, and adding kAgeBins brings it to 6. Clock and age must both be
    // set before AgeBinLink, which picks the bin from them.
    lsa->m_wAge = static_cast<uint16_t>(c.bin <= c.clock ? c.clock - c.bin
                                                         : c.clock - c.bin + kAgeBins);
    AgeBinLink(lsa);
    ASSERT_EQ(lsa->m_wBin, c.bin);
    ASSERT_EQ(Call(15), 0u);
    EXPECT_EQ(ColumnDecls(answer),
              (std::vector<std::string>{"Bin:I:255:4", "Age:I:255:4", "AppName:S:1024:4"}));
    ASSERT_EQ(answer.RowCount(), 1u) << c.bin;
    EXPECT_EQ(RowText(answer, 0),
              (std::vector<std::string>{std::to_string(c.bin), std::to_string(c.age), "a#1,"}))
        << "clock " << c.clock << " bin " << c.bin;
  }
}

TEST_F(StateReports, AgeBinsSkipEmptyBinsAndMaxAgeLsas) {
  g_wAgeClock = 10;
  TNode* a = AddLsa("a#1");
  TNode* b = AddLsa("b#1");
  TNode* c = AddLsa("c#1");
  TNode* old = AddLsa("old#1");
  a->m_wAge = 0;   // bin 10
  b->m_wAge = 0;   // bin 10, linked in front of a
  c->m_wAge = 8;   // bin 2
  old->m_wAge = kMaxAge;
  // The order matters: b is linked after a and therefore comes before it in the text of bin 10.
  // Rows follow the bin number and not the age, so bin 2 with age 8 precedes bin 10 with age 0.
  for (TNode* l : {a, b, c, old}) AgeBinLink(l);
  ASSERT_EQ(Call(15), 0u);
  ASSERT_EQ(answer.RowCount(), 2u);
  EXPECT_EQ(RowText(answer, 0), (std::vector<std::string>{"2", "8", "c#1,"}));
  EXPECT_EQ(RowText(answer, 1), (std::vector<std::string>{"10", "0", "b#1,a#1,"}));
}

TEST_F(StateReports, AgeBinsTextGrowsForCrowdedBin) {
  // 40 names of 37 characters (1520 bytes of text) share one bin.
  g_wAgeClock = 0;
  std::string expected;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    std::string n = "node-with-a-thirty-seven-char-nm#" + std::to_string(1000 + i);
    ASSERT_EQ(n.size(), 37u);
    names.push_back(n);
  }
  for (const auto& n : names) {
    TNode* l = AddLsa(n.c_str());
    AgeBinLink(l);
    expected = n + "," + expected;  // each goes to the front of the bin
  }
  ASSERT_EQ(Call(15), 0u);
  ASSERT_EQ(answer.RowCount(), 1u);
  // The column is declared 1024 wide, but the longer text must still arrive uncut.
  EXPECT_EQ(answer.StringAt(0, 2), expected);
}

}  // namespace
}  // namespace mgrtest
