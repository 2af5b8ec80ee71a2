// Database description exchange: building and sending DDPs and DDPAcks,
// and reading the DDPs and DDPAcks neighbours send.
//
// The side that sees its neighbour as a client speaks first; the other
// answers with its own DDP; the first acknowledges that with a DDPAck. An
// owed DDP is repeated on every run of DealDDP and given up at the 20th;
// exchange_retry.cpp starts a given-up one again.
// Thread safety: work thread only; PacketDDP reads the database under its
// lock.
#include <cstdio>
#include <cstring>

#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kDdpV1Len = kV1HeaderLen + kV1SummaryLen;  // 92
constexpr uint32_t kDdpSummaryMax = 50;  // 12 + 37 + 1: the largest version-2 summary
constexpr uint32_t kDdpV2Slack = 46;
constexpr uint32_t kDdpAckLen = 45;
constexpr uint8_t kDdpGiveUp = 20;
constexpr uint32_t kDdpsPerRun = 50;

}  // namespace

int OSPF::PacketDDP(CNbr* nbr, uint32_t* outLen, bool version1) {
  if (nbr == nullptr || outLen == nullptr) return 1;
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());

  if (version1) {
    if (!EnsureWorkBuf(kDdpV1Len)) return 1;
    uint8_t* buf = m_pWorkBuf;
    uint32_t len = PacketHeader(buf, PKT_DDP, true);
    uint32_t count = 0;
    TNode* own = OwnLsa();
    if (own != nullptr) {
      uint8_t* e = buf + len;
      memset(e, 0, kV1SummaryLen);
      Put16(e, own->CurrentAge());
      Put16(e + 2, static_cast<uint16_t>(kV1SummaryLen));
      Put32(e + 4, own->m_dwSeq);
      PutBaseName(reinterpret_cast<char*>(e + 8), kBaseNameMax + 1, own->Name(), kBaseNameMax);
      e[41] = 1;  // group flags 1, 0, ..., 0
      len += kV1SummaryLen;
      count = 1;
    }
    Put32(buf + 35, count);
    *outLen = len;
    return 0;
  }

  const uint64_t need64 = static_cast<uint64_t>(kDdpSummaryMax) * m_Lsdb.Count() + kDdpV2Slack;
  const uint32_t need = need64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(need64);
  if (!EnsureWorkBuf(need)) {
    Log("OSPF::PacketDDP", 4011);
    *outLen = need;
    return 1;
  }
  uint8_t* buf = m_pWorkBuf;
  const uint32_t h = PacketHeader(buf, PKT_DDP, false);
  buf[h] = m_nFloodType;
  uint32_t len = h + 1;
  const uint32_t n = m_Lsdb.Count();
  const bool ownOnly = m_nFloodType == 2 && nbr->m_byFlag == 1;
  uint32_t count = 0;
  for (TNode* lsa = m_Lsdb.Head(); lsa != nullptr && count < n;
       lsa = static_cast<TNode*>(lsa->Next())) {
    if (lsa->m_byProxy) continue;
    if (ownOnly && NameCmp(lsa->Name(), m_szOwnName) != 0) continue;
    len += PacketLSAHead(buf + len, lsa);
    ++count;
    if (m_nWorkBufSize - len < kDdpSummaryMax) break;
  }
  Put32(buf + h - 4, count);
  *outLen = len;
  return 0;
}

void OSPF::DealDDP() {
  if (m_pNbrs == nullptr) return;
  uint32_t sent = 0;
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    if (sent >= kDdpsPerRun) break;
    if (nbr->m_byDDFlag != DD_OWE_DDP) continue;
    ++nbr->m_byDDRetry;
    if (nbr->m_byDDRetry >= kDdpGiveUp) {
      Log("OSPF::DealDDP", 4007, nbr->m_szNbrName);
      nbr->m_byDDFlag = DD_OWE_NOTHING;
      nbr->m_byDDRetry = 0;
      GiveUpDdp(nbr);
      continue;
    }
    // A first-generation peer that is no old AR gets no DDP; its retries
    // still count, so the exchange is given up in time.
    if (nbr->m_bIsFromO1 && !nbr->m_bIsOldAR) continue;
    const bool v1 = nbr->m_bIsOldAR != 0;
    uint32_t len = 0;
    if (PacketDDP(nbr, &len, v1) != 0) {
      // Sent in a later run; a buffer that cannot grow ends this one.
      if (len > m_nWorkBufSize && GrowBuffer(&m_pWorkBuf, len, &m_nWorkBufSize, 1) != 0) break;
      continue;
    }
    ++m_nSendDdpPackets;
    SendPacket(m_pWorkBuf, len, nbr->m_szNbrName, v1);
    ++sent;
  }
}

void OSPF::DealDDPAck() {
  if (m_pNbrs == nullptr) return;
  uint32_t len = 0;  // 0 until this run's DDPAck is built
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    if (nbr->m_byDDFlag != DD_OWE_DDPACK) continue;
    nbr->m_byDDFlag = DD_OWE_NOTHING;
    nbr->m_byDDRetry = 0;
    const bool v1 = nbr->m_bIsOldAR != 0;
    if (len == 0) {
      if (!EnsureWorkBuf(kDdpAckLen)) {
        Log("OSPF::DealDDPAck", 4008, nbr->m_szNbrName);
        if (!EnsureWorkBuf(kDdpAckLen)) break;
        continue;
      }
      // Either header version is accepted: a DDPAck is nothing but its header.
      len = PacketHeader(m_pWorkBuf, PKT_DDPACK, v1);
    }
    ++m_nSendDdpAckPackets;
    SendPacket(m_pWorkBuf, len, nbr->m_szNbrName, v1);
  }
}

void OSPF::OnRecvDDPAck(CNbr* nbr) {
  if (nbr == nullptr || nbr->m_byFlag != 0) return;
  nbr->m_byDDFlag = DD_OWE_NOTHING;
  nbr->m_byDDRetry = 0;
  DdpAnswered(nbr);
}

namespace {

// A DDP that shows a newer instance of the own LSA (one from before a
// restart, or the withdrawal of a stop) is answered at once with an own
// instance one higher, as an LSU carrying it would be. Requested instead, it
// could be gone from the neighbour before the request is read (a flush
// marker ends), and the own LSA would stay below what the neighbour last
// saw: the neighbour, shown the lower instance in our DDP, never asks for
// it. REQUIRES: database lock held.
bool AnswerNewerOwn(OSPF& ospf, const char* name, const uint8_t* summary) {
  if (NameCmp(name, ospf.m_szOwnName) != 0) return false;
  TNode* own = ospf.OwnLsa();
  if (own == nullptr || own->Compare(summary) != 1) return false;
  ospf.ReoriginateOwnLsa(own, Get32(summary + 4));
  return true;
}

// Requests what a version-2 DDP shows that this node lacks or holds in an
// older instance. REQUIRES: database lock held.
void ReadDdpV2(OSPF& ospf, CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count) {
  uint32_t p = 1;  // behind the flood-type byte
  for (uint32_t i = 0; i < count && p + 1 < len; ++i) {
    if (len - p <= 12) break;
    char name[kNameField];
    const int32_t m = ReadWireName(body + p + 12, len - p - 12, name);
    if (m < 0) break;
    const uint8_t* summary = body + p;
    p += 13 + static_cast<uint32_t>(m);
    if (AnswerNewerOwn(ospf, name, summary)) continue;
    if (ospf.WantsSummary(nbr, name, summary)) nbr->AddRequest(name, ospf.m_pNameFree, summary);
  }
}

// The same for a version-1 DDP: base names, sequence numbers only.
// REQUIRES: database lock held.
void ReadDdpV1(OSPF& ospf, CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count) {
  uint32_t p = 0;
  uint32_t i = 0;
  for (; i < count && len - p >= kV1SummaryLen; ++i, p += kV1SummaryLen) {
    char base[kNameField];
    ReadFixedName(body + p + 8, kBaseNameMax, base);
    if (NameCmp(base, ospf.m_szAppName) == 0) continue;
    TNode* d = ospf.m_Lsdb.Find(base, true);
    if (d == nullptr) {
      nbr->AddRequest(base, ospf.m_pNameFree);
      continue;
    }
    const uint32_t seq = Get32(body + p + 4);
    if (seq > d->m_dwSeq || (seq == d->m_dwSeq && (d->m_wFlags & kLsaSelfOrig) != 0)) {
      nbr->AddRequest(base, ospf.m_pNameFree);
    }
  }
  if (i < count) fputs("OSPF msg: onrecvddp, the packet maybe error...\n", stdout);
}

}  // namespace

bool OSPF::WantsSummary(const CNbr* nbr, const char* name, const uint8_t* summary) {
  // A node flooding as 2 learns everything a client describes.
  if (m_nFloodType == 2 && nbr->m_byFlag == 1) return true;
  TNode* d = m_Lsdb.Find(name);
  if (d == nullptr) return true;
  const int cmp = d->Compare(summary);
  if (cmp == 1 || (cmp == 0 && (d->m_wFlags & kLsaSelfOrig) != 0)) return true;
  // A flush marker goes within seconds, and then nothing would bring the
  // live instance this DDP shows (its originator's fresh start after a
  // restart, say). Asked for, it is installed once the marker has gone, or,
  // while the marker stays, answered with the marker, which the originator
  // answers with a higher instance.
  return cmp == -1 && IsFlushMarker(d) && Get16(summary) < kMaxAge;
}

void OSPF::OnRecvDDP(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count,
                     uint8_t version) {
  if (nbr == nullptr || (body == nullptr && len != 0)) return;
  if (version == 2 && len >= 1) {
    ORVEK2::CAutoMutex table(m_pNbrs->Lock());
    nbr->m_byFloodType = body[0];
  }
  // A neighbour describes its database once per exchange.
  if (nbr->m_byDDState > DD_UP) {
    OnRepeatedDdp(nbr);
    return;
  }
  if (nbr->m_byFlag == 0) {
    nbr->m_byDDFlag = DD_OWE_DDP;  // answer with our own DDP
  } else if (nbr->m_byFlag == 1) {
    nbr->m_byDDFlag = DD_OWE_DDPACK;  // also ends the repetition of ours
  }
  nbr->m_byDDState = DD_EXCHANGED;
  DdpAnswered(nbr);

  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  if (version == 2) {
    if (nbr->m_byFloodType == 3 || (nbr->m_byFlag == 1 && nbr->m_byFloodType == 1)) return;
    ReadDdpV2(*this, nbr, body, len, count);
  } else if (version == 1) {
    ReadDdpV1(*this, nbr, body, len, count);
  }
}
