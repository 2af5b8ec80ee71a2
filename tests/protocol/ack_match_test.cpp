// Acknowledgements name an LSA but not its instance. One that answers the
// send of an earlier instance must not clear the entry of a newer instance
// that has gone out since (and may have been lost).
#include <gtest/gtest.h>

#include <string>

#include "tests/protocol/lsu_fixture.h"

namespace prototest {
namespace {

struct AckCase {
  const char* what;
  // Toward b, for the case's LSA: S an LSU goes out, N a newer instance arrives from a,
  // A b's acknowledgement arrives.
  const char* steps;
  bool stays;
};

TEST_F(Lsu, AcknowledgementsAreMatchedToSendsInOrder) {
  const AckCase cases[] = {
      {"acknowledged", "SA", false},
      {"acknowledged before the newer instance went out", "SNASA", false},
      {"a late acknowledgement of the older instance", "SNSA", true},
      {"a late acknowledgement, then the newer instance's", "SNSAA", false},
      {"two sends of the older instance, acknowledged late", "SSNSAA", true},
      {"two late ones, then the newer instance's", "SSNSAAA", false},
      {"replaced twice before any acknowledgement", "SNSNSAA", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string x = "x" + std::to_string(n++) + "#1";
    uint32_t seq = 5;
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa(x, seq)})), 0);
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'S') {
        ASSERT_GT(ospf->PacketLSU(b, false), 0u);
      } else if (*s == 'N') {
        ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa(x, ++seq)})), 0);
      } else {
        ASSERT_EQ(Receive(b, V2Names(PKT_LSACK, "b#1", {x})), 0);
      }
    }
    ASSERT_EQ(Pending(b).size(), c.stays ? 1u : 0u);
    if (c.stays) {
      const uint32_t len = ospf->PacketLSU(b, false);
      auto carried = V2Summaries(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)));
      ASSERT_EQ(carried.size(), 1u);
      EXPECT_EQ(carried[0].seq, seq) << "the newest instance goes out again";
    }
    Clear();
  }
}

}  // namespace
}  // namespace prototest
