// Updates whose acknowledgement cannot be built: the packet buffer's
// growth fails (this test program interposes realloc, so POSIX only).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/protocol/lsu_fixture.h"
#include "tests/protocol/realloc_fail.h"

namespace prototest {
namespace {

using ::testing::ElementsAre;

TEST_F(Lsu, NoLsAckWithoutItsHeadAndNoNamesAfterAFailedAppend) {
  if (!realloc_fail::Active()) GTEST_SKIP() << "realloc is replaced by the tool running this test";
  ospf->m_pWorkBuf = nullptr;  // so the first need allocates
  {
    realloc_fail::Guard fail(0, 1);  // the head's buffer
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 1)})), 0);
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_TRUE(OfType(Sent(), PKT_LSACK).empty());
  EXPECT_EQ(ospf->m_nSendLsAckPackets.load(), 0u);
  EXPECT_NE(Db("x#1"), nullptr);  // the update itself is handled

  {
    realloc_fail::Guard fail(1, 1);  // the head gets 120 bytes; the second name's growth fails
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("p#1", 1), prototest::Lsa("q#1", 1),
                                       prototest::Lsa("r#1", 1)})),
              0);
    EXPECT_EQ(fail.Failed(), 1);
  }
  auto acks = OfType(Sent(), PKT_LSACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_THAT(V2NameList(acks[0].packet), ElementsAre("p#1"));
  EXPECT_NE(Db("r#1"), nullptr);
}

}  // namespace
}  // namespace prototest
