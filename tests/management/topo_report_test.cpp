// "GetTopo": one row per LSA with its parent and sub-router texts.
#include <string>

#include "management/mgr_funcs.h"
#include "mgr_fixture.h"

namespace mgrtest {
namespace {

using TopoReport = ComponentFixture;

const std::vector<std::string> kTopoColumns = {
    "appname:S:255:4", "sqo_no:I:255:4",       "checknum:I:255:4",
    "age:I:255:4",     "parent:S:2097152:4", "subar:S:2097152:4"};

TEST_F(TopoReport, EmptyDatabaseAnswersColumnsOnly) {
  ASSERT_EQ(Call(1), 0u);
  EXPECT_EQ(ColumnDecls(answer), kTopoColumns);
  EXPECT_TRUE(answer.Cells().empty());
}

TEST_F(TopoReport, RowsInNameOrderWithLinksSortedByRole) {
  // Inserted out of order; the report follows the names.
  TNode* c = AddLsa("c#3", {}, 7, 0);
  TNode* a = AddLsa("a#1",
                    {{"b#1", 0, kLinkNormal}, {"c#2", 1, kLinkNormal}, {"d#3", 2, kLinkNormal},
                     {"e#4", 0, kLinkProxy}, {"f#5", 1, kLinkWithdrawn}},
                    0x80000001u, 0xFFFE);
  a->m_wBin = 1234;
  c->m_wBin = 3600;
  ASSERT_EQ(Call(1), 0u);
  EXPECT_EQ(ColumnDecls(answer), kTopoColumns);
  ASSERT_EQ(answer.RowCount(), 2u);
  // Sequence numbers go in as 32-bit integers; the age column is the bin.
  EXPECT_EQ(RowText(answer, 0),
            (std::vector<std::string>{"a#1", std::to_string(int32_t(0x80000001u)), "65534",
                                      "1234", "b#1,e#4,", "c#2,f#5,"}));
  EXPECT_EQ(RowKinds(answer, 0), "SIIISS");
  // An LSA without links has two empty texts.
  EXPECT_EQ(RowText(answer, 1), (std::vector<std::string>{"c#3", "7", "0", "3600", "", ""}));
}

TEST_F(TopoReport, OverflowEndsReportAfterTheRowThatOverflowed) {
  // 60000 parent links of 37-character names need 60000 * 38 bytes,
  // more than the 2097152 a text may hold.
  const uint16_t n = 60000;
  TNode* big = new TNode("a#big", 0);
  ASSERT_TRUE(big->GrowLinks(n));
  for (uint16_t i = 0; i < n; ++i) {
    LSALink& l = big->m_pLinks[i];
    l = LSALink{};
    l.byRole = 0;
    std::string name = "parent-node-with-long-name-ab#" + std::to_string(1000000 + i);
    ASSERT_EQ(name.size(), 37u);
    ASSERT_TRUE(l.SetName(name.c_str()));
  }
  big->m_wLinkNum = n;
  ASSERT_TRUE(ospf->m_Lsdb.Insert(big));
  AddLsa("b#after");

  EXPECT_EQ(Call(1), kMgrFailed);
  ASSERT_EQ(answer.RowCount(), 1u);  // nothing after the row that overflowed
  const std::string parents = answer.StringAt(0, 4);
  // As many whole names as fit with their commas and the terminator.
  const size_t fit = (2097152 - 1) / 38;
  EXPECT_EQ(parents.size(), fit * 38);
  EXPECT_EQ(parents.back(), ',');
  EXPECT_EQ(parents.substr(0, 38), "parent-node-with-long-name-ab#1000000,");
  EXPECT_EQ(answer.StringAt(0, 5), "");
}

TEST(TopoReportNoComponent, FailsAtOnceWithoutComponent) {
  COSPFMgr mgr(nullptr);
  standin::MgrAnswer answer;
  standin::MgrRequest request = standin::MgrRequest::ForFunction(1);
  EXPECT_EQ(mgr.CallFunc(&request, &answer), kMgrFailed);
  EXPECT_TRUE(Untouched(answer));
}

}  // namespace
}  // namespace mgrtest
