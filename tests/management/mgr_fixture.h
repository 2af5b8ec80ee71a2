// A component built directly (no library loading), its management view and
// helpers that fill its database, neighbour table and lists, with answers
// recorded by the host stand-in's table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "lsdb/age_wheel.h"
#include "lsdb/lsa.h"
#include "management/mgr.h"
#include "lsdb/nbr.h"
#include "ospf/component.h"

namespace mgrtest {

struct LinkDef {
  const char* name;
  uint8_t role;   // 0 parent, 1 sub-router, other
  uint8_t state;  // kLinkNormal, kLinkProxy, kLinkWithdrawn
};

// "name:type:width:flags" for each declared column.
inline std::vector<std::string> ColumnDecls(const standin::MgrAnswer& a) {
  std::vector<std::string> out;
  for (const auto& c : a.Columns()) {
    out.push_back(c.name + ":" + c.type + ":" + std::to_string(c.width) + ":" +
                  std::to_string(c.flags));
  }
  return out;
}

// The values of one row as texts (integers in decimal).
inline std::vector<std::string> RowText(const standin::MgrAnswer& a, size_t row) {
  std::vector<std::string> out;
  for (size_t col = 0; col < a.Columns().size(); ++col) {
    if (!a.HasCell(row, col)) break;
    const standin::MgrCell& cell = a.Cell(row, col);
    if (const auto* n = std::get_if<int32_t>(&cell)) out.push_back(std::to_string(*n));
    else out.push_back(std::get<std::string>(cell));
  }
  return out;
}

// Which Add call filled each value of a row: 'I' AddInt, 'S' AddString.
inline std::string RowKinds(const standin::MgrAnswer& a, size_t row) {
  std::string out;
  for (size_t col = 0; col < a.Columns().size(); ++col) {
    if (!a.HasCell(row, col)) break;
    out += std::holds_alternative<int32_t>(a.Cell(row, col)) ? 'I' : 'S';
  }
  return out;
}

inline bool Untouched(const standin::MgrAnswer& a) {
  return a.Columns().empty() && a.Cells().empty() && a.OrphanValues() == 0;
}

class ComponentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AgeWheelReset();
    ospf = std::make_unique<OSPF>();
    ASSERT_NE(ospf->m_pMgr, nullptr);
    ASSERT_NE(ospf->m_pNbrs, nullptr);
    CopyName(ospf->m_szOwnName, "me#1");
  }
  void TearDown() override {
    // The wheel is module-wide: leave it empty for the next test.
    AgeWheelReset();
    ospf.reset();
  }

  uint32_t Call(int32_t id) {
    answer.Clear();
    standin::MgrRequest request = standin::MgrRequest::ForFunction(id);
    return ospf->m_pMgr->CallFunc(&request, &answer);
  }

  // An LSA in the database with the given links; not on the wheel.
  TNode* AddLsa(const char* name, const std::vector<LinkDef>& links = {}, uint32_t seq = 1,
                uint16_t checksum = 0) {
    TNode* lsa = new TNode(name, 0);
    if (!links.empty()) {
      EXPECT_TRUE(lsa->GrowLinks(static_cast<uint16_t>(links.size())));
      for (size_t i = 0; i < links.size(); ++i) {
        LSALink& l = lsa->m_pLinks[i];
        l = LSALink{};
        l.byCost = 1;
        l.byRole = links[i].role;
        l.byState = links[i].state;
        EXPECT_TRUE(l.SetName(links[i].name));
      }
      lsa->m_wLinkNum = static_cast<uint16_t>(links.size());
    }
    lsa->m_dwSeq = seq;
    lsa->m_wChecksum = checksum;
    EXPECT_TRUE(ospf->m_Lsdb.Insert(lsa)) << name;
    return lsa;
  }

  CNbr* AddNbr(const char* name, uint8_t flag = 0, uint8_t type = 0, uint8_t floodType = 0,
               uint8_t oldAR = 0, uint8_t fromO1 = 0) {
    CNbr* nbr = new CNbr;
    CopyName(nbr->m_szNbrName, name);
    nbr->m_byFlag = flag;
    nbr->m_byType = type;
    nbr->m_byFloodType = floodType;
    nbr->m_bIsOldAR = oldAR;
    nbr->m_bIsFromO1 = fromO1;
    EXPECT_TRUE(ospf->m_pNbrs->Append(nbr));
    return nbr;
  }

  static void AddNames(CNameList& list, const std::vector<const char*>& names) {
    for (const char* n : names) list.Append(NewNameRec(n));
  }

  std::unique_ptr<OSPF> ospf;
  standin::MgrAnswer answer;
};

}  // namespace mgrtest
