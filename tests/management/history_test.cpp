// The event history: recording, order, the time text and the action texts.
#include <cstring>
#include <string>

#include "ospf/history.h"
#include "mgr_fixture.h"
#include "runtime/clock.h"

namespace mgrtest {
namespace {

// Drives the event history inside a component built directly, with a recorder installed by hand
// and a virtual clock that starts at zero. Records enter through RecordHistory, which stamps them
// with the clock, or through Add, which lets a test pick time and action freely. Function 16 then
// turns them into rows, while some tests look at the linked records themselves.
class History : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    orvek::UseVirtualClock(true);
    orvek::SetVirtualTime(0);
    ospf->m_bHistory = 1;
    ospf->m_pHistory = new CHistory;
  }
  void TearDown() override {
    // The component is destroyed first, while the clock it ran under is still the virtual one.
    ComponentFixture::TearDown();
    orvek::UseVirtualClock(false);
  }

  // Appends a record made by hand, as RecordHistory would.
  void Add(const char* name, uint32_t action, uint32_t time) {
    HistoryRec* rec = new HistoryRec{};
    CopyName(rec->name, name);
    rec->action = action;
    rec->time = time;
    rec->line = 1;
    rec->file = "f";
    ASSERT_EQ(ospf->m_pHistory->Append(rec), 0);
  }
};

TEST_F(History, ColumnsAndRecordsInEventOrder) {
  orvek::SetVirtualTime(1000);
  // The start time equals the clock, so events two seconds apart must read 2, 4, 6 and 8 seconds.
  // Counting from zero would show 3, 5, 7 and 9.
  ospf->m_nStartTime = 1000;
  const struct {
    const char* name;
    uint32_t action;
    uint32_t line;
  } events[] = {
      {"b#2", HIST_CREATE_NBR, 431},
      {"b#2", HIST_DELETE_NBR, 504},
      {"b#2", HIST_CREATE_NBR, 431},
      {"b#2", HIST_DELETE_NBR, 504},
  };
  for (const auto& e : events) {
    orvek::AdvanceVirtualTime(2000);
    ospf->RecordHistory(e.name, e.action, e.line, "ospf/ospf");
  }
  ASSERT_EQ(Call(16), 0u);
  EXPECT_EQ(ColumnDecls(answer),
            (std::vector<std::string>{"ID:S:255:4", "Action:S:255:4", "time:S:255:4",
                                      "line:I:255:4", "file:S:255:4"}));
  ASSERT_EQ(answer.RowCount(), 4u);
  const std::vector<std::vector<std::string>> rows = {
      {"b#2", "Create Nbr", "00: 00: 02", "431", "ospf/ospf"},
      {"b#2", "Delete Nbr", "00: 00: 04", "504", "ospf/ospf"},
      {"b#2", "Create Nbr", "00: 00: 06", "431", "ospf/ospf"},
      {"b#2", "Delete Nbr", "00: 00: 08", "504", "ospf/ospf"},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(RowText(answer, r), rows[r]) << r;
    EXPECT_EQ(RowKinds(answer, r), "SSSIS") << r;
  }
}

TEST_F(History, TimeTextIsHoursMinutesSecondsSinceStartWithHoursModuloSixty) {
  // Milliseconds are cut, not rounded, so 59999 still reads 59 seconds. Hours restart at 60, so 61
  // h reads 01. In the last case the unsigned difference is 4096 + 4000 = 8096 ms, although the
  // record's time is the smaller number.
  const struct {
    uint32_t start;
    uint32_t time;
    const char* text;
  } cases[] = {
      {0, 0, "00: 00: 00"},
      {0, 999, "00: 00: 00"},
      {0, 59999, "00: 00: 59"},
      {5000, 5000 + 3725000, "01: 02: 05"},   // 1 h 2 min 5 s
      {0, 61u * 3600000u, "01: 00: 00"},      // 61 h
      {0, 59u * 3600000u + 3599000u, "59: 59: 59"},
      {0xFFFFF000u, 0x00000FA0u, "00: 00: 08"},  // the clock wrapped: 8096 ms
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case keeps the answer at one row. Otherwise row 0 would stay the
    // first case's record.
    delete ospf->m_pHistory;
    ospf->m_pHistory = new CHistory;
    ospf->m_nStartTime = c.start;
    Add("x#1", HIST_LSA_OLD, c.time);
    ASSERT_EQ(Call(16), 0u);
    ASSERT_EQ(answer.RowCount(), 1u);
    EXPECT_EQ(answer.StringAt(0, 2), c.text) << c.start << " " << c.time;
  }
}

TEST_F(History, ActionTexts) {
  const struct {
    uint32_t action;
    const char* text;
  } cases[] = {
      {1, "Create Nbr"}, {2, "Delete Nbr"},     {3, "LSA old"},
      {4, "Discard packet"}, {5, "Recv Max age lsa packet"},
      {0, "Unknown action"}, {6, "Unknown action"}, {0xFFFFFFFFu, "Unknown action"},
  };
  // Records go in before the single call, so row r belongs to case r. Codes on either side of 1 to
  // 5, and the largest value, must fall back to the unknown text instead of reading past the known
  // ones.
  for (const auto& c : cases) Add("x#1", c.action, 0);
  ASSERT_EQ(Call(16), 0u);
  ASSERT_EQ(answer.RowCount(), std::size(cases));
  for (size_t r = 0; r < std::size(cases); ++r) {
    EXPECT_EQ(answer.StringAt(r, 1), cases[r].text) << cases[r].action;
  }
}

TEST_F(History, RecordCutsNameAndStampsTheClock) {
  orvek::SetVirtualTime(123456);
  // At 45 characters the name is longer than the 37 that a record keeps.
  const std::string longName(45, 'n');
  ospf->RecordHistory(longName.c_str(), HIST_RECV_MAXAGE, 661, "ospf/nbr");
  const HistoryRec* rec = ospf->m_pHistory->m_pFirst;
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec, ospf->m_pHistory->m_pLast);
  EXPECT_EQ(std::string(rec->name), longName.substr(0, 37));
  // Zero-filled: nothing of the source past the cut.
  for (size_t i = 37; i < sizeof rec->name; ++i) EXPECT_EQ(rec->name[i], '\0');
  EXPECT_EQ(rec->time, 123456u);
  EXPECT_EQ(rec->action, static_cast<uint32_t>(HIST_RECV_MAXAGE));
  EXPECT_EQ(rec->line, 661u);
  EXPECT_STREQ(rec->file, "ospf/nbr");
  EXPECT_EQ(rec->next, nullptr);
  EXPECT_EQ(rec->prev, nullptr);
}

TEST_F(History, AppendLinksAtTheEndWhateverLinksTheRecordHad) {
  HistoryRec stale{};
  HistoryRec* a = new HistoryRec{};
  HistoryRec* b = new HistoryRec{};
  // Both links point at a record outside the list. Append has to overwrite them: a leftover next
  // would lead a walk from m_pFirst into stale, and a leftover prev would lose the way back to a.
  b->next = &stale;
  b->prev = &stale;
  ASSERT_EQ(ospf->m_pHistory->Append(a), 0);
  ASSERT_EQ(ospf->m_pHistory->Append(b), 0);
  EXPECT_EQ(ospf->m_pHistory->m_pFirst, a);
  EXPECT_EQ(ospf->m_pHistory->m_pLast, b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(b->next, nullptr);
}

TEST_F(History, NothingIsRecordedWithoutRecorder) {
  delete ospf->m_pHistory;
  ospf->m_pHistory = nullptr;
  ospf->RecordHistory("a#1", HIST_CREATE_NBR, 431, "ospf/ospf");  // must not crash
  // Installed only after the event, so its empty list shows that the event was dropped rather than
  // kept for a later recorder. The setting is still 1, so function 16 has a recorder to report
  // from and answers no rows.
  ospf->m_pHistory = new CHistory;
  EXPECT_EQ(ospf->m_pHistory->m_pFirst, nullptr);
  ASSERT_EQ(Call(16), 0u);
  EXPECT_EQ(answer.RowCount(), 0u);
}

}  // namespace
}  // namespace mgrtest
