// The fixture of the update tests: one component with two client
// neighbours, a#1 and b#1, and nothing pending.
#pragma once

#include <string>
#include <vector>

#include "tests/protocol/unit_fixture.h"

namespace prototest {

class Lsu : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    ospf->CreateNbr("a#1", 1, false, false);
    ospf->CreateNbr("b#1", 1, false, false);
    a = Nbr("a#1");
    b = Nbr("b#1");
    Clear();
  }
  void Clear() {
    for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) n->m_lstRetrans.Clear();
    Sent();
  }
  static std::vector<std::string> Pending(CNbr* n) {
    std::vector<std::string> out;
    for (LsaRef* e = n->m_lstRetrans.First(); e; e = n->m_lstRetrans.Next(e)) out.push_back(e->m_pLsa->Name());
    return out;
  }
  // An LSA put straight into the database, with `links` links of distinct
  // base names.
  TNode* Insert(const std::string& name, int links) {
    TNode* lsa = new TNode(name.c_str(), 0);
    EXPECT_TRUE(lsa->GrowLinks(static_cast<uint16_t>(links > 0 ? links : 1)));
    for (int i = 0; i < links; ++i) {
      LSALink& l = lsa->m_pLinks[i];
      l = LSALink{1, 0, 0};
      EXPECT_TRUE(l.SetName(("l" + std::to_string(i) + "#1").c_str()));
    }
    lsa->m_wLinkNum = static_cast<uint16_t>(links);
    EXPECT_TRUE(ospf->m_Lsdb.Insert(lsa));
    return lsa;
  }

  CNbr* a = nullptr;
  CNbr* b = nullptr;
};

}  // namespace prototest
