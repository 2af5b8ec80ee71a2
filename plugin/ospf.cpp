// The OSPF component: construction, destruction and the group flags that
// version-1 encodings carry.
#include "ospf/component.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "ospf/history.h"
#include "management/mgr.h"
#include "ospf/work_thread.h"
#include "plugin/ospf_ioc.h"

OSPF::OSPF() {
  // Each node draws its own refresh interval, 1799..2697 aging ticks.
  srand(static_cast<unsigned>(time(nullptr)));
  srand(static_cast<unsigned>(rand()));
  m_nRefreshInterval = static_cast<uint16_t>(1799 + rand() % 899);

  m_pNameFree = new (std::nothrow) CNameList();
  m_pNbrFree = new (std::nothrow) CNbrList();
  m_pNbrs = new (std::nothrow) CNbrList();
  m_pIoC = new (std::nothrow) COSPFIoC(this);
  m_pMgr = new (std::nothrow) COSPFMgr(this);
  m_Lsdb.SetOwner(this);
}

OSPF* OSPF::Create() {
  OSPF* ospf = new (std::nothrow) OSPF();
  if (!ospf) return nullptr;
  const bool whole = ospf->m_pNameFree && ospf->m_pNbrFree && ospf->m_pNbrs && ospf->m_pIoC &&
                     ospf->m_pMgr && ospf->m_Lsdb.Lock() && ospf->m_pNbrFree->Lock() &&
                     ospf->m_pNbrs->Lock();
  if (!whole) {
    delete ospf;
    return nullptr;
  }
  return ospf;
}

OSPF::~OSPF() {
  // Both threads use everything below: ask them to end and join them first.
  m_bStop = 1;
  m_bRegStop = 1;
  delete m_pRegThread;
  m_pRegThread = nullptr;
  FreeThreadAndViews();

  // Neighbour records hold references on LSAs; the LSAs leave their age
  // bins as they are freed.
  delete m_pNbrs;
  m_pNbrs = nullptr;
  delete m_pNbrFree;
  m_pNbrFree = nullptr;
  delete m_pNameFree;
  m_pNameFree = nullptr;
  m_Lsdb.Clear();

  delete m_pHistory;
  m_pHistory = nullptr;
  delete[] m_AR;
  m_AR = nullptr;
  free(m_pWorkBuf);
  m_pWorkBuf = nullptr;
  m_nWorkBufSize = 0;
}

// While withdrawing, first-generation peers are told only the node's own
// group.
void OSPF::GroupFlagsV1(uint8_t out[10]) const {
  if (m_bStopping) {
    memset(out, 0, sizeof(m_byGroupFlags));
    if (m_byGroupIndex < sizeof(m_byGroupFlags)) out[m_byGroupIndex] = 1;
    return;
  }
  memcpy(out, m_byGroupFlags, sizeof(m_byGroupFlags));
}
