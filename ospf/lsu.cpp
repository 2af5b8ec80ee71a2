// Building the LSUs that carry a neighbour's pending LSAs, and handling the
// LSAcks that clear them (matched to sends in lsdb/lsa_ref_ack.cpp).
//
// Every run of the short-period tasks sends again each entry still on the
// list that has gone out fewer than ten times; exhausted entries ask for
// garbage collection.
// Thread safety: work thread only. The list's lock guards its links and
// pending flags against the reports; no database lock is taken under it.
#include <cstring>
#include <optional>

#include "lsdb/lsa_v1.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kLsuEntryBound = 2553;  // 53 + 50 * 50: a version-1 entry with 50 records
constexpr uint32_t kLsuSlack = 40;
constexpr uint32_t kLsuGrowStep = 1024;
constexpr uint32_t kLengthFieldMax = 0xFFFF;

}  // namespace

uint32_t OSPF::PacketLSU(CNbr* nbr, bool version1) {
  if (nbr == nullptr) return 0;
  CLsaRefList& list = nbr->m_lstRetrans;
  const uint32_t t = list.Count();
  if (t == 0) return 0;

  const uint64_t need = static_cast<uint64_t>(kLsuEntryBound) * t + kLsuSlack;
  if (need > 0xFFFFFFFFu || !EnsureWorkBuf(static_cast<uint32_t>(need))) {
    Log("OSPF::PacketLSU", 4011);
    return 0;
  }
  const uint32_t h = PacketHeader(m_pWorkBuf, PKT_LSU, version1);
  uint32_t len = h;
  uint32_t count = 0;

  ORVEK2::CAutoMutex lock(list.Lock());
  uint32_t visited = 0;
  for (LsaRef* e = list.First(); e != nullptr && visited < t; e = list.Next(e), ++visited) {
    if (e->m_bySends >= kMaxSends) {
      m_bGarbage = 1;
      continue;
    }
    e->m_byPending = 0;
    ++e->m_bySends;
    const CLSA* lsa = e->m_pLsa;
    // Sized exactly before writing: the 16-bit m_wLength wraps, and the
    // version-1 form can exceed any fixed bound per entry.
    std::optional<CV1Encoding> v1;
    if (version1) v1.emplace(lsa, this);
    const uint32_t size = v1 ? v1->Length() : lsa->WireLength();
    if (size > kLengthFieldMax) {
      // Its length field cannot describe it: never sent, collected as exhausted.
      Log("OSPF::PacketLSU", 4013, lsa->Name());
      e->m_bySends = kMaxSends;
      m_bGarbage = 1;
      continue;
    }
    if (static_cast<uint64_t>(len) + size + 1 > m_nWorkBufSize) {
      if (GrowBuffer(&m_pWorkBuf, len + size + kLsuGrowStep, &m_nWorkBufSize, 1) != 0) return 0;
    }
    CLsaRefList::NoteSent(e);
    uint8_t* out = m_pWorkBuf + len;
    uint32_t written;
    if (v1) {
      written = v1->Write(out);
    } else {
      written = PacketLSAHead(out, lsa);
      written += PacketLSALinks(out + written, lsa, lsa->m_wLinkNum);
      Put16(out + 2, static_cast<uint16_t>(written));
    }
    len += written;
    ++count;
  }
  Put32(m_pWorkBuf + h - 4, count);
  return len;
}

void OSPF::OnRecvLSAck(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count,
                       uint8_t version) {
  if (nbr == nullptr || body == nullptr) return;
  if (version == 2) {
    uint32_t p = 0;
    for (uint32_t i = 0; i < count && p + 1 < len; ++i) {  // the trailer is no name
      char name[kNameField];
      const int32_t n = ReadWireName(body + p, len - p, name);
      if (n < 0) break;
      p += static_cast<uint32_t>(n) + 1;
      nbr->m_lstRetrans.AckReceived(name, false);
    }
  } else if (version == 1) {
    // 33-byte entries, as this node builds them.
    for (uint32_t i = 0, p = 0; i < count && len - p >= kV1NameEntryLen;
         ++i, p += kV1NameEntryLen) {
      char base[kNameField];
      ReadFixedName(body + p, kBaseNameMax, base);
      nbr->m_lstRetrans.AckReceived(base, true);
    }
  }
}
