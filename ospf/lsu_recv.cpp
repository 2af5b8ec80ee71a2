// Handling a received LSU: per LSA, decide whether it is new, newer, the
// same or older than the database copy; install, replace or remove it, flood
// it on, answer with a stale copy, fight for self-originated LSAs; then
// acknowledge the LSAs of the update (all but a fresh start that a flush
// still in progress holds off).
//
// Thread safety: work thread only. The whole update is handled under one
// hold of the database lock, so removals and the shortest-path run that
// follows them are one step for route queries.
#include <cstring>
#include <new>

#include "lsdb/age_wheel.h"
#include "lsdb/wire.h"
#include "ospf/history.h"
#include "ospf/packet_read.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kRecvMaxAgeLine = 661;
constexpr const char* kNbrFile = "ospf/nbr";

// What one LSA of an update did.
enum class LsaOutcome : uint8_t {
  kKept,     // acknowledged, the database unchanged
  kChanged,  // acknowledged, the database changed
  kRefused,  // not acknowledged: the sender is to send it again
};

// One version-2 LSA of the update.
// REQUIRES: database lock held; `entry` holds `entryLen` readable bytes.
LsaOutcome HandleLsaV2(OSPF& ospf, CNbr* nbr, const char* sender, const uint8_t* entry,
                       uint32_t entryLen, const char* name) {
  uint16_t age = Get16(entry);
  if (age > kMaxAge) age = kMaxAge;
  TNode* d = ospf.m_Lsdb.Find(name);

  if (d == nullptr) {
    if (age == kMaxAge) return LsaOutcome::kKept;  // acknowledged, otherwise ignored
    TNode* lsa = new (std::nothrow) TNode(&ospf, entry, entryLen, 0);
    if (lsa == nullptr) return LsaOutcome::kKept;
    if (!ospf.m_Lsdb.Insert(lsa)) {
      delete lsa;  // never in the database, in no bin, on no list
      return LsaOutcome::kKept;
    }
    AgeBinLink(lsa);
    ospf.FloodLsa(lsa, sender, 0);
    return LsaOutcome::kChanged;
  }

  const bool selfOrig = (d->m_wFlags & kLsaSelfOrig) != 0;
  const int cmp = d->Compare(entry);
  if (cmp == -1 && IsFlushMarker(d) && d->m_dwSeq == kSeqMax && Get32(entry + 4) < kSeqMax) {
    // The flush of a wrapped sequence number, not yet passed on to every
    // neighbour, and a lower instance (the originator's fresh start): taken
    // now, it would replace the flush on the lists before that went out, and
    // a node further on would flood the old instance back. Unacknowledged,
    // it comes again, and is taken once the marker has gone.
    return LsaOutcome::kRefused;
  }
  if (cmp == 1) {
    if (selfOrig) {
      // Ours is answered with our own instance, one higher.
      ReoriginateSelfOrig(ospf, d, Get32(entry + 4), Get16(entry + 10));
      return LsaOutcome::kKept;
    }
    const bool wasMarker = IsFlushMarker(d);
    AgeBinUnlink(d);
    bool linksChanged = false;
    d->Decode(&ospf, entry, entryLen, 0, &linksChanged);
    if (linksChanged || wasMarker != IsFlushMarker(d)) ospf.m_Lsdb.LinksChanged(d);
    AgeBinLink(d);
    if (age == kMaxAge) {
      AgeBinUnlink(d);
      if (ospf.m_pHistory != nullptr) {
        ospf.RecordHistory(name, HIST_RECV_MAXAGE, kRecvMaxAgeLine, kNbrFile);
      }
      ospf.FloodLsa(d, sender, 0);
      // Kept as a marker that older copies are older, while it can help.
      if (!ospf.HoldFlushed(d)) ospf.m_Lsdb.Remove(d);  // d may be gone now
    } else if (ospf.m_nFloodType == 2) {
      if (nbr->m_byFlag == 0) {
        ospf.FloodLsa(d, sender, 0);
        for (CNbr* other = ospf.m_pNbrs->First(); other != nullptr; other = other->m_pNext) {
          if (other != nbr && other->m_byFlag == 1) other->AddRequest(name, ospf.m_pNameFree);
        }
      } else if (nbr->m_byFlag == 1) {
        ospf.FloodLsa(d, sender, 0);
      }
    } else {
      ospf.FloodLsa(d, sender, 0);
    }
    return LsaOutcome::kChanged;
  }

  if (cmp == -1 && !selfOrig) {
    // The database copy goes out again, to the sender too.
    ospf.FloodLsa(d, nullptr, 0);
    if (ospf.m_nFloodType == 2 && nbr->m_byFlag == 1) Queue(nbr, d);  // the flood rule skips clients
    return LsaOutcome::kKept;
  }
  if (selfOrig && age == kMaxAge) {
    ospf.Log("OSPF::OnRecvLSU we_orig && MAXAGE", 4010, name, d->Name());
  }
  return LsaOutcome::kKept;
}

void RecvLsuV2(OSPF& ospf, CNbr* nbr, const uint8_t* body, const char* sender, uint32_t len,
               uint32_t count) {
  // Without a head there is no LSAck at all; after a failed append the
  // names so far are acknowledged and no more are appended.
  const uint32_t h = ospf.PacketLSAckHead(false);
  bool appending = h != 0;
  uint32_t ackLen = h;
  uint32_t acked = 0;
  {
    ORVEK2::CAutoMutex lock(ospf.m_Lsdb.Lock());
    CSpfBatch batch(ospf);
    uint32_t p = 0;
    for (uint32_t i = 0; i < count && p + 1 < len; ++i) {  // the trailer is no LSA
      const uint32_t avail = len - p;
      if (avail <= 12) break;
      char name[kNameField];
      const int32_t m = ReadWireName(body + p + 12, avail - 12, name);
      const uint32_t entryLen = Get16(body + p + 2);
      if (m < 0 || entryLen < 13u + static_cast<uint32_t>(m) || entryLen > avail) break;
      const LsaOutcome done = HandleLsaV2(ospf, nbr, sender, body + p, entryLen, name);
      if (done == LsaOutcome::kChanged) batch.Due();
      if (appending && done != LsaOutcome::kRefused) {
        const int32_t added = ospf.AppendLSAckName(name, acked, ackLen, h);
        if (added < 0) {
          appending = false;
        } else {
          ackLen += static_cast<uint32_t>(added);
          ++acked;
        }
      }
      nbr->DelRequest(name, ospf.m_pNameFree);
      p += entryLen;
    }
  }
  if (h == 0) return;
  ++ospf.m_nSendLsAckPackets;
  ospf.SendPacket(ospf.m_pWorkBuf, ackLen, sender, false);
}

// Version-1 LSAs are never installed: each is acknowledged, an echo of our
// own is answered with a higher instance, and requests are settled.
void RecvLsuV1(OSPF& ospf, CNbr* nbr, const uint8_t* body, const char* sender, uint32_t len,
               uint32_t count) {
  const uint64_t need = static_cast<uint64_t>(kV1NameEntryLen) * count + kV1HeaderLen;
  if (need > 0xFFFFFFFFu || !ospf.EnsureWorkBuf(static_cast<uint32_t>(need))) return;
  uint8_t* buf = ospf.m_pWorkBuf;
  ospf.PacketHeader(buf, PKT_LSACK, true);
  uint32_t out = kV1HeaderLen;
  uint32_t n = 0;
  {
    ORVEK2::CAutoMutex lock(ospf.m_Lsdb.Lock());
    uint32_t p = 0;
    while (n < count && len - p >= kV1SummaryLen) {
      char base[kNameField];
      ReadFixedName(body + p + 8, kBaseNameMax, base);
      uint8_t* e = buf + out;
      memset(e, 0, kV1NameEntryLen);
      memcpy(e, base, strlen(base));
      out += kV1NameEntryLen;
      ++n;
      if (NameCmp(base, ospf.m_szAppName) == 0) {
        TNode* own = ospf.OwnLsa();
        if (own != nullptr && own->CompareSeq(body + p) != -1) {
          ospf.ReoriginateOwnLsa(own, Get32(body + p + 4));
        }
      }
      nbr->DelRequestShort(base, ospf.m_pNameFree);
      const uint32_t entryLen = Get16(body + p + 2);
      if (entryLen < kV1SummaryLen || entryLen > len - p) break;
      p += entryLen;
    }
  }
  Put32(buf + 35, n);  // the entries written, never stale buffer bytes
  ++ospf.m_nSendLsAckPackets;
  ospf.SendPacket(buf, out, sender, true);
}

}  // namespace

void OSPF::OnRecvLSU(CNbr* nbr, const uint8_t* body, const char* senderName, uint32_t len,
                     uint32_t count, uint8_t version) {
  if (nbr == nullptr || body == nullptr) return;
  const char* sender = senderName != nullptr ? senderName : nbr->m_szNbrName;
  if (version == 2) {
    RecvLsuV2(*this, nbr, body, sender, len, count);
  } else if (version == 1) {
    RecvLsuV1(*this, nbr, body, sender, len, count);
  }
}
