// The component object built directly from the plug-in's own code.
#include <gtest/gtest.h>

#include <cstring>

#include "ospf/history.h"
#include "ospf/module_state.h"
#include "ospf/component.h"

namespace {

TEST(Component, RefreshIntervalIsDrawnIn1799To2697) {
  // The interval is drawn at random, so twenty objects are tried; both ends of the range are
  // allowed.
  for (int i = 0; i < 20; ++i) {
    OSPF* ospf = OSPF::Create();
    ASSERT_NE(ospf, nullptr);
    EXPECT_GE(ospf->m_nRefreshInterval, 1799);
    EXPECT_LE(ospf->m_nRefreshInterval, 2697);
    EXPECT_NE(ospf->m_pNbrs, nullptr);
    EXPECT_NE(ospf->m_pNbrFree, nullptr);
    EXPECT_NE(ospf->m_pNameFree, nullptr);
    EXPECT_EQ(ospf->m_Lsdb.Owner(), static_cast<ILsaOwner*>(ospf));
    EXPECT_STREQ(ospf->m_pszId, "ospf");
    EXPECT_EQ(ospf->Release(), 1);
  }
}

TEST(Component, ReleaseForgetsTheSingleton) {
  OSPF* ospf = OSPF::Create();
  ASSERT_NE(ospf, nullptr);
  // Create was called directly here, so the test sets the singleton itself. Release has to clear
  // it, or g_pOspf would point at a destroyed object.
  g_pOspf = ospf;
  ospf->Release();
  EXPECT_EQ(g_pOspf, nullptr);
}

TEST(Component, GroupFlagsV1CopiesOrShowsOnlyTheOwnGroupWhileStopping) {
  // While stopping, only the own index is 1 and the stored flags do not matter: row three has no
  // flag set and still yields a 1 at index 9. Otherwise the bytes are copied as they are, so a 7
  // stays a 7.
  struct Case {
    uint8_t flags[10];
    uint8_t index;
    uint8_t stopping;
    uint8_t expected[10];
  } cases[] = {
      {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 2, 0, {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 2, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {{0, 7, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  OSPF* ospf = OSPF::Create();
  ASSERT_NE(ospf, nullptr);
  for (const Case& c : cases) {
    memcpy(ospf->m_byGroupFlags, c.flags, 10);
    ospf->m_byGroupIndex = c.index;
    ospf->m_bStopping = c.stopping;
    uint8_t out[10];
    // No row expects 0xEE, so a byte that GroupFlagsV1 fails to write shows up in the comparison.
    memset(out, 0xEE, sizeof(out));
    ospf->GroupFlagsV1(out);
    EXPECT_EQ(memcmp(out, c.expected, 10), 0) << int(c.index) << " " << int(c.stopping);
    EXPECT_EQ(memcmp(ospf->m_byGroupFlags, c.flags, 10), 0);  // a copy, not a change
  }
  ospf->Release();
}

TEST(Component, DestructionFreesWhatTheComponentOwns) {
  // Under the sanitizers a leak or a double free here fails the run.
  OSPF* ospf = OSPF::Create();
  ASSERT_NE(ospf, nullptr);
  // malloc here and new[] for the table below must match how the component frees them, or the
  // sanitizers report a mismatch.
  ospf->m_pWorkBuf = static_cast<uint8_t*>(malloc(kWorkBufInitial));
  ospf->m_nWorkBufSize = kWorkBufInitial;
  ospf->m_AR = new TRouteEntry[5];
  ospf->m_pHistory = new CHistory();
  ospf->m_pNbrs->Append(new CNbr());
  ospf->m_pNameFree->Append(NewNameRec("spare"));
  EXPECT_EQ(ospf->Release(), 1);
}

}  // namespace
