// Link-state requests: sending the names on a neighbour's request list,
// and queueing the database's instance of each LSA a neighbour asks for on
// its retransmission list.
//
// A request rides in at most ten LSRs; an exhausted one asks for garbage
// collection, which takes it off the list.
// Thread safety: work thread only.
#include <cstdio>
#include <cstring>

#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kV2NameSlot = 38;  // a full name and its NUL
constexpr uint32_t kV2LsrSlack = 45;

// A request is answered with the database's instance. An entry that still
// holds an instance which has left the database (a removed MaxAge copy) is
// given the current one; an entry for the current object stays as it is.
void AnswerRequest(CNbr* nbr, TNode* lsa) {
  CLsaRefList& list = nbr->m_lstRetrans;
  ORVEK2::CAutoMutex guard(list.Lock());
  const LsaRef* entry = list.Find(lsa->Name(), false);
  if (entry == nullptr || entry->m_pLsa != lsa) Queue(nbr, lsa);
}

}  // namespace

uint32_t OSPF::PacketLSR(CNbr* nbr, bool version1) {
  if (nbr == nullptr) return 0;
  CNameList& list = nbr->m_lstRequest;
  const uint32_t r = list.Count();
  if (r == 0) return 0;

  const uint32_t slot = version1 ? kV1NameEntryLen : kV2NameSlot;
  const uint64_t need64 =
      static_cast<uint64_t>(slot) * r + (version1 ? kV1HeaderLen : kV2LsrSlack);
  if (need64 > 0xFFFFFFFFu || !EnsureWorkBuf(static_cast<uint32_t>(need64))) {
    Log("OSPF::PacketLSR", 4011);
    return 0;
  }

  uint8_t* buf = m_pWorkBuf;
  const uint32_t h = PacketHeader(buf, PKT_LSR, version1);
  uint32_t len = h;
  uint32_t count = 0;
  ORVEK2::CAutoMutex lock(list.Lock());
  uint32_t visited = 0;
  for (NameRec* rec = list.First(); rec != nullptr && visited < r; rec = rec->m_pNext, ++visited) {
    if (rec->m_bySends >= kMaxSends) {
      m_bGarbage = 1;
      continue;
    }
    ++rec->m_bySends;
    if (version1) {
      // Version 1 carries base names: cut at '#' and to 32 characters.
      PutBaseName(reinterpret_cast<char*>(buf + len), kV1NameEntryLen, rec->Name(),
                  kBaseNameMax);
      len += kV1NameEntryLen;
      ++count;
      if (m_nWorkBufSize - len < kV1NameEntryLen) break;
    } else {
      const size_t n = BoundedLen(rec->Name(), kNameMax);
      memcpy(buf + len, rec->Name(), n);
      buf[len + n] = '\0';
      len += static_cast<uint32_t>(n + 1);
      ++count;
      if (m_nWorkBufSize - len < kV2NameSlot) break;
    }
  }
  Put32(buf + h - 4, count);
  return len;
}

void OSPF::OnRecvLSR(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count,
                     uint8_t version) {
  if (nbr == nullptr) return;
  // LSRs are read only after the neighbour's DDP.
  if (nbr->m_byDDState < DD_EXCHANGED) return;
  nbr->m_byDDState = DD_LOADING;
  if (count == 0 || body == nullptr) return;

  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  if (version == 2) {
    uint32_t p = 0;
    uint32_t i = 0;
    for (; i < count && p + 1 < len; ++i) {  // the trailer is no name
      char name[kNameField];
      const int32_t n = ReadWireName(body + p, len - p, name);
      if (n < 0) break;
      p += static_cast<uint32_t>(n) + 1;
      if (TNode* lsa = m_Lsdb.Find(name)) AnswerRequest(nbr, lsa);
    }
    if (i < count) fputs("OSPF msg: onrecvlsr, the packet maybe error...\n", stdout);
  } else if (version == 1) {
    for (uint32_t i = 0, p = 0; i < count && len - p >= kV1NameEntryLen;
         ++i, p += kV1NameEntryLen) {
      char base[kNameField];
      ReadFixedName(body + p, kBaseNameMax, base);
      if (TNode* lsa = m_Lsdb.Find(base, true)) AnswerRequest(nbr, lsa);
    }
  }
}
