// The management interface: function table, calls by id, lifecycle codes,
// interface queries.
#include <cstring>

#include "ospf/history.h"
#include "mgr_fixture.h"

namespace mgrtest {
namespace {

using MgrTable = ComponentFixture;

// Ids 2 and 13 have no entry, so row numbers and ids drift apart: id 3 is row 2 and id 14 is row
// 12. RowText turns integers into decimal text, which is why the kinds are checked separately.
TEST_F(MgrTable, FuncListAnswersSixteenFunctionsInIdOrder) {
  ASSERT_EQ(Call(0), 0u);
  EXPECT_EQ(ColumnDecls(answer),
            (std::vector<std::string>{"function_id:S:255:4", "function_name:S:255:4"}));
  const std::vector<std::vector<std::string>> expected = {
      {"0", "GetFuncList"},      {"1", "GetTopo"},           {"3", "GetID"},
      {"4", "PrintAVLTree"},     {"5", "GetNbrNum"},         {"6", "GetLSANum"},
      {"7", "GetRetransNum"},    {"8", "GetFloodTimes"},     {"9", "RecvPackets"},
      {"10", "SendPackets"},     {"11", "GetAgingLsaNum"},   {"12", "GetProxyName"},
      {"14", "GetNbr"},          {"15", "GetAgeBins"},       {"16", "when history == 1"},
      {"17", "GetMsgListInfo"},
  };
  ASSERT_EQ(answer.RowCount(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(RowText(answer, r), expected[r]) << "row " << r;
    // The id column is declared as text but filled with integers.
    EXPECT_EQ(RowKinds(answer, r), "IS") << "row " << r;
  }
}

TEST_F(MgrTable, UnknownIdsFailAndLeaveTheAnswerUntouched) {
  // Covers the two gaps in the table, the first id past its end, a negative id and one far
  // outside.
  for (int32_t id : {2, 13, 18, -1, 1000}) {
    EXPECT_EQ(Call(id), kMgrFailed) << id;
    EXPECT_TRUE(Untouched(answer)) << id;
  }
}

TEST_F(MgrTable, EntryWithoutHandlerFails) {
  // The id stays in the table and only its handler goes, so finding the entry is not enough for a
  // call to succeed.
  ospf->m_pMgr->m_mapFuncs.at(5)->pfnHandler = nullptr;
  EXPECT_EQ(Call(5), kMgrFailed);
  EXPECT_TRUE(Untouched(answer));
}

TEST_F(MgrTable, HandlerResultIsReturnedUnchanged) {
  // The lambda captures nothing and so converts to a plain function pointer. Its value is not
  // zero, so a call that reported mere success in place of the handler's result would be noticed.
  ospf->m_pMgr->m_mapFuncs.at(5)->pfnHandler =
      [](COSPFMgr*, IMgrRequest*, IMgrAnswer*) -> uint32_t { return 0x1234u; };
  EXPECT_EQ(Call(5), 0x1234u);
}

// Records which lifecycle operation Control reached; each returns a value
// Control must not pass on.
class LifecycleProbe : public OSPF {
 public:
  int32_t OnStart() override { calls += "start;"; return 0; }
  int32_t OnStop() override { calls += "stop;"; return -5; }
  int32_t OnExit() override { calls += "exit;"; return 9; }
  void Reserved3() override { calls += "reserved3;"; }
  // Operations append their name instead of setting it, so a code that reached two of them, or one
  // twice, would show.
  std::string calls;
};

TEST(MgrControl, CodesReachTheirLifecycleOperationAndAlwaysAnswerOne) {
  // Codes outside 1 to 4 reach no operation, yet Control answers 1 for them too.
  const struct {
    int32_t code;
    const char* calls;
  } cases[] = {
      {1, "start;"}, {2, "stop;"}, {3, "exit;"}, {4, "reserved3;"},
      {0, ""},       {5, ""},      {-1, ""},     {0x7fffffff, ""},
  };
  for (const auto& c : cases) {
    // A new probe for each code starts with empty calls, so nothing carries over from the code
    // before.
    LifecycleProbe probe;
    EXPECT_EQ(probe.m_pMgr->Control(c.code), 1) << c.code;
    EXPECT_EQ(probe.calls, c.calls) << c.code;
  }
}

TEST_F(MgrTable, QueryInterfaceAnswersComponentAndItself) {
  COSPFMgr* mgr = ospf->m_pMgr;
  const struct {
    const char* id;
    // Each cast yields the address of that interface's own base part. In a class with several
    // bases it can differ from the address of the object, and a caller that gets the wrong one
    // through void* would use the wrong virtual table.
    void* expected;
    int32_t result;
  } cases[] = {
      {"ospf", static_cast<IOspfComponent*>(ospf.get()), 1},
      {"com.corvane.orvek.Manager", static_cast<IManager*>(mgr), 1},
      {"com.corvane.orvek.IoC", nullptr, 0},
      {"com.corvane.orvek.messageservice", nullptr, 0},
      {"com.corvane.orvek.Manager2", nullptr, 0},  // whole texts only
      {"osp", nullptr, 0},
      {"", nullptr, 0},
      {nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    void* out = &out;  // anything but null: a miss must clear it
    EXPECT_EQ(mgr->QueryInterface(c.id, &out), c.result) << (c.id ? c.id : "(null)");
    EXPECT_EQ(out, c.expected) << (c.id ? c.id : "(null)");
  }
  // A known id does not help when there is nowhere to put the pointer: the result is 0, as for a
  // miss.
  EXPECT_EQ(mgr->QueryInterface("ospf", nullptr), 0);
  EXPECT_EQ(mgr->AddRef(), 1);
  EXPECT_EQ(mgr->Release(), 1);
  EXPECT_EQ(mgr->MgrReserved(), 1);
}

TEST_F(MgrTable, NullRequestOrAnswerFails) {
  standin::MgrRequest request = standin::MgrRequest::ForFunction(0);
  EXPECT_EQ(ospf->m_pMgr->CallFunc(nullptr, &answer), kMgrFailed);
  EXPECT_EQ(ospf->m_pMgr->CallFunc(&request, nullptr), kMgrFailed);
  EXPECT_TRUE(Untouched(answer));
}

TEST_F(MgrTable, HistoryFunctionWritesNothingUnlessOnWithRecorder) {
  CHistory* history = new CHistory;
  // The call succeeds in all four cases, so the host sees the difference only in the columns.
  // Setting and recorder are both needed for the five columns, and since the recorder holds no
  // records, no cells follow them.
  const struct {
    uint8_t setting;
    CHistory* recorder;
    bool columns;
  } cases[] = {
      {0, nullptr, false},
      {0, history, false},
      {1, nullptr, false},
      {1, history, true},
  };
  for (const auto& c : cases) {
    ospf->m_bHistory = c.setting;
    ospf->m_pHistory = c.recorder;
    EXPECT_EQ(Call(16), 0u);
    EXPECT_EQ(answer.Columns().size(), c.columns ? 5u : 0u)
        << int(c.setting) << " " << (c.recorder != nullptr);
    EXPECT_TRUE(answer.Cells().empty());
  }
  // Owned by the component from here on.
  ospf->m_pHistory = history;
}

}  // namespace
}  // namespace mgrtest
