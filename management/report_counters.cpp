// Reports of identity, counts and counters. Counters are single atomic
// reads; the two counts are plain fields read under their structure's lock.
#include <cstdint>

#include "lsdb/lsa.h"
#include "management/mgr.h"
#include "management/mgr_funcs.h"
#include "ospf/component.h"

namespace {

// Pairs a column name with a pointer to a member of OSPF, so that a table can be a compile-time
// constant and still be read from whichever object the manager holds.
struct CounterColumn {
  const char* name;
  Counter32 OSPF::*counter;
};

// Table order is column order. A further counter needs just one line here, because CounterRow
// takes both the column and its value from the same entry.
constexpr CounterColumn kRecvColumns[] = {
    {"CreateNbrTimes", &OSPF::m_nCreateNbrTimes},
    {"DeleteNbrTimes", &OSPF::m_nDeleteNbrTimes},
    {"recv_packets", &OSPF::m_nRecvPackets},
    {"recv_ddp_packets", &OSPF::m_nRecvDdpPackets},
    {"recv_ddpack_packets", &OSPF::m_nRecvDdpAckPackets},
    {"recv_lsr_packets", &OSPF::m_nRecvLsrPackets},
    {"recv_lsu_packets", &OSPF::m_nRecvLsuPackets},
    {"recv_lsack_packets", &OSPF::m_nRecvLsAckPackets},
    {"recv_badddp_packets", &OSPF::m_nRecvBadDdpPackets},
    {"recv_badddpack_packets", &OSPF::m_nRecvBadDdpAckPackets},
    {"recv_badlsr_packets", &OSPF::m_nRecvBadLsrPackets},
    {"recv_badlsu_packets", &OSPF::m_nRecvBadLsuPackets},
    {"recv_badlsack_packets", &OSPF::m_nRecvBadLsAckPackets},
};

constexpr CounterColumn kSendColumns[] = {
    {"send_packets", &OSPF::m_nSendPackets},
    {"send_ddp_packets", &OSPF::m_nSendDdpPackets},
    {"send_ddpack_packets", &OSPF::m_nSendDdpAckPackets},
    {"send_lsr_packets", &OSPF::m_nSendLsrPackets},
    {"send_lsu_packets", &OSPF::m_nSendLsuPackets},
    {"send_lsack_packets", &OSPF::m_nSendLsAckPackets},
};

// N is deduced from the array, so the loops cover the whole table without a length to keep in
// step. All columns are declared before the first value, and both loops run in the same order,
// which is what puts each value under its name. Without an OSPF object it fails before declaring a
// column.
template <size_t N>
uint32_t CounterRow(COSPFMgr* mgr, IMgrAnswer* answer, const CounterColumn (&cols)[N]) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  for (const CounterColumn& c : cols) MgrColumn(answer, c.name, 'I');
  // Each counter is loaded on its own, so the row is no single snapshot: a counter can move on
  // while the later ones are still being read.
  for (const CounterColumn& c : cols) answer->AddInt(static_cast<int32_t>((ospf->*c.counter).load()));
  return 0;
}

// Declares one integer column and adds one value.
uint32_t OneInt(IMgrAnswer* answer, const char* name, uint32_t value) {
  MgrColumn(answer, name, 'I');
  // The cast keeps the 32 bits but not the sign: 4294967295 goes out as -1, and a reader gets the
  // count back by taking the value as unsigned.
  answer->AddInt(static_cast<int32_t>(value));
  return 0;
}

}  // namespace

uint32_t MgrGetID(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  // Both columns are text; the flood type goes in as an integer.
  MgrColumns(answer, {{"id", 'S'}, {"flood_type", 'S'}});
  answer->AddString(ospf->m_szOwnName);
  answer->AddInt(ospf->m_nFloodType);
  return 0;
}

uint32_t MgrGetNbrNum(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  // Stays 0 when there is no neighbour table, which is answered as a count rather than a failure.
  uint32_t count = 0;
  if (ospf->m_pNbrs) {
    // The count is a plain field that changes under the table lock.
    ORVEK2::CAutoMutex hold(ospf->m_pNbrs->Lock());
    // Copied to a local so that the lock is released before the answer is built.
    count = ospf->m_pNbrs->Count();
  }
  return OneInt(answer, "nbrnum", count);
}

uint32_t MgrGetLSANum(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"lsadbnum", 'I'}, {"MaxLsaRef", 'I'}, {"RefFailures", 'I'}});
  uint32_t count;
  {
    // The inner block ends the hold right after the read, so the three values are added without
    // the database lock.
    ORVEK2::CAutoMutex hold(ospf->m_Lsdb.Lock());
    count = ospf->m_Lsdb.Count();
  }
  answer->AddInt(static_cast<int32_t>(count));
  // A 16-bit value fits the signed argument whole, so unlike its neighbours it needs no cast.
  answer->AddInt(g_wMaxLsaRef.load());
  answer->AddInt(static_cast<int32_t>(g_dwRefFailures.load()));
  return 0;
}

uint32_t MgrGetFloodTimes(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"floodtimes", 'I'}, {"LsaMaxAge", 'I'}});
  answer->AddInt(static_cast<int32_t>(ospf->m_nFloodTimes.load()));
  // The constant kMaxAge, not something measured, although it shares the row with a live counter.
  answer->AddInt(kMaxAge);
  return 0;
}

// One row of thirteen values; the check for a missing OSPF object is left to CounterRow.
uint32_t MgrRecvPackets(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  return CounterRow(mgr, answer, kRecvColumns);
}

uint32_t MgrSendPackets(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  return CounterRow(mgr, answer, kSendColumns);
}

uint32_t MgrGetAgingLsaNum(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  // The value is m_nAgedOut, a single atomic load, so no database lock is taken here.
  return OneInt(answer, "getaginglsanum", ospf->m_nAgedOut.load());
}

uint32_t MgrGetMsgListInfo(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"MaxMsgInQ", 'I'}, {"MSGsInQ", 'I'}});
  // Without a queue the answer has its columns but no row, unlike MgrGetNbrNum, which answers 0
  // when its table is missing.
  if (ospf->m_pQueue) {
    // The two figures come from separate calls, so they need not describe the same moment.
    answer->AddInt(ospf->m_pQueue->GetMaxCount());
    answer->AddInt(ospf->m_pQueue->GetCount());
  }
  return 0;
}
