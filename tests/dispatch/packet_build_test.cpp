// Packet headers, the packet buffer, the LSAck helpers and SendPacket.
#include <cstring>

#include "component_fixture.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"

namespace dispatchtest {
namespace {

using PacketBuild = ComponentFixture;

TEST_F(PacketBuild, HeadersOfBothVersions) {
  CopyName(ospf->m_szOwnName, "node#12");
  CopyName(ospf->m_szAppName, "node");
  uint8_t buf[64];
  memset(buf, 0xEE, sizeof buf);

  ASSERT_EQ(ospf->PacketHeader(buf, PKT_LSR, true), 39u);
  wire::Bytes v1 = wire::V1Header(PKT_LSR, "node", 0);
  EXPECT_EQ(wire::Bytes(buf, buf + 39), v1);

  memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(ospf->PacketHeader(buf, PKT_LSU, false), 7u + 7u);
  EXPECT_EQ(wire::Bytes(buf, buf + 14), wire::V2Header(PKT_LSU, "node#12", 0));
  EXPECT_EQ(buf[14], 0xEE);  // nothing written behind the header
}

// The version-1 header carries the base name even when AppName is longer
// than the field would allow.
TEST_F(PacketBuild, VersionOneHeaderCutsTheBaseName) {
  CopyName(ospf->m_szAppName, std::string(37, 'x').c_str());
  uint8_t buf[64];
  memset(buf, 0xEE, sizeof buf);
  ospf->PacketHeader(buf, PKT_DDP, true);
  EXPECT_EQ(wire::Bytes(buf, buf + 39), wire::V1Header(PKT_DDP, std::string(32, 'x'), 0));
}

TEST_F(PacketBuild, SendPacketFillsTheMessage) {
  ospf->SetName("svc");
  ASSERT_TRUE(ospf->EnsureWorkBuf(64));
  const uint8_t packet[] = {2, 3, 'a', 0, 0, 0, 0, 1, 'b', 0};
  memcpy(ospf->m_pWorkBuf, packet, sizeof packet);

  const struct {
    bool version1;
    size_t bytes;  // version 2 gains the trailer
  } cases[] = {{false, sizeof packet + 1}, {true, sizeof packet}};
  for (const auto& c : cases) {
    output.ClearKept();
    ospf->m_pWorkBuf[sizeof packet] = 0x55;
    uint32_t before = ospf->m_nSendPackets;
    ospf->SendPacket(ospf->m_pWorkBuf, sizeof packet, "dest#2", c.version1);
    ASSERT_EQ(output.KeptCount(), 1u) << c.version1;
    standin::StandinMessage* m = standin::AsStandin(output.Kept()[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->HeadWhich(), 2);
    EXPECT_EQ(m->HeadType(), kMsgPacket);
    const std::vector<uint8_t>& raw = m->Field(kTagPacket)->Raw();
    ASSERT_EQ(raw.size(), c.bytes);
    EXPECT_EQ(memcmp(raw.data(), packet, sizeof packet), 0);
    if (!c.version1) {
      EXPECT_EQ(raw.back(), 0);
    }
    EXPECT_EQ(m->Field(kTagPeer)->String(0), "dest#2");
    EXPECT_EQ(m->Field(kTagPacketMark)->GetInt(0), 14);
    EXPECT_EQ(ospf->m_nSendPackets.load(), before + 1);
  }
}

// The buffer grows for a trailer that its builder left no room for.
TEST_F(PacketBuild, TrailerNeverWritesPastTheBuffer) {
  ASSERT_TRUE(ospf->EnsureWorkBuf(16));
  memset(ospf->m_pWorkBuf, 'p', 16);
  ospf->SendPacket(ospf->m_pWorkBuf, 16, "dest#2", false);
  EXPECT_GE(ospf->m_nWorkBufSize, 17u);
  ASSERT_EQ(output.KeptCount(), 1u);
  const std::vector<uint8_t>& raw = standin::AsStandin(output.Kept()[0])->Field(kTagPacket)->Raw();
  ASSERT_EQ(raw.size(), 17u);
  EXPECT_EQ(raw[16], 0);
}

TEST_F(PacketBuild, NoMessageSendsAndCountsNothing) {
  ASSERT_TRUE(ospf->EnsureWorkBuf(64));
  factory.FailNextMessages(1);
  ospf->SendPacket(ospf->m_pWorkBuf, 10, "dest#2", false);
  EXPECT_EQ(output.KeptCount(), 0u);
  EXPECT_EQ(ospf->m_nSendPackets.load(), 0u);
}

TEST_F(PacketBuild, GrowBufferKeepsContentsAndCountsUnits) {
  uint8_t* buf = nullptr;
  uint32_t cap = 0;
  ASSERT_EQ(OSPF::GrowBuffer(&buf, 82, &cap, 41), 0);
  EXPECT_EQ(cap, 2u);
  memset(buf, 'k', 82);
  ASSERT_EQ(OSPF::GrowBuffer(&buf, 4100, &cap, 1), 0);
  EXPECT_EQ(cap, 4100u);
  EXPECT_EQ(buf[81], 'k');
  ASSERT_EQ(OSPF::GrowBuffer(&buf, 100, nullptr, 1), 0);
  EXPECT_EQ(cap, 4100u);  // no out capacity given: untouched
  EXPECT_EQ(OSPF::GrowBuffer(&buf, 0, &cap, 1), -1);
  EXPECT_NE(buf, nullptr);
  free(buf);
}

TEST_F(PacketBuild, EnsureWorkBufNeverShrinks) {
  ASSERT_TRUE(ospf->EnsureWorkBuf(500));
  EXPECT_EQ(ospf->m_nWorkBufSize, 500u);
  ASSERT_TRUE(ospf->EnsureWorkBuf(100));
  EXPECT_EQ(ospf->m_nWorkBufSize, 500u);
}

// An LSAck built name by name: capacities as the table gives them, the
// count in the header after every name.
TEST_F(PacketBuild, LSAckHeadAndNames) {
  CopyName(ospf->m_szOwnName, "me#1");
  uint32_t head = ospf->PacketLSAckHead(false);
  ASSERT_EQ(head, 4u + 7u);
  EXPECT_GE(ospf->m_nWorkBufSize, 120u);

  const char* names[] = {"a#1", "bb#22", "ccc#333"};
  uint32_t off = head;
  for (uint32_t i = 0; i < 3; ++i) {
    int32_t n = ospf->AppendLSAckName(names[i], i, off, head);
    ASSERT_EQ(n, static_cast<int32_t>(strlen(names[i]) + 1));
    off += static_cast<uint32_t>(n);
    EXPECT_EQ(Get32(ospf->m_pWorkBuf + head - 4), i + 1);
  }
  wire::Bytes expect = wire::V2Header(PKT_LSACK, "me#1", 3);
  for (const char* n : names) wire::Str(expect, n);
  EXPECT_EQ(wire::Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + off), expect);

  // Far into a long acknowledgement the buffer grows to 38(i+1)+45.
  std::string name(37, 'z');
  uint32_t index = 400;
  ASSERT_GT(38 * (index + 1) + 45, ospf->m_nWorkBufSize);
  ASSERT_EQ(ospf->AppendLSAckName(name.c_str(), index, off, head), 38);
  EXPECT_EQ(ospf->m_nWorkBufSize, 38 * (index + 1) + 45);
  EXPECT_EQ(Get32(ospf->m_pWorkBuf + head - 4), index + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ospf->m_pWorkBuf + off)), name);
}

TEST_F(PacketBuild, VersionOneLSAckHead) {
  CopyName(ospf->m_szAppName, "me");
  EXPECT_EQ(ospf->PacketLSAckHead(true), 39u);
  EXPECT_EQ(ospf->m_pWorkBuf[0], 1);
  EXPECT_EQ(ospf->m_pWorkBuf[1], PKT_LSACK);
}

}  // namespace
}  // namespace dispatchtest
