// Dijkstra over the LSA database, rooted at the own LSA.
//
// The graph is the database itself: an LSA is a vertex, each of its links an
// edge to the LSA of the linked name, weighted by byCost. A run leaves in
// every reached TNode its cost (m_dwKey) and up to ten parents: the settled
// nodes that offered that least cost, in the order of their offers.
#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "ospf/nbr.h"
#include "plugin/ospf.h"
#include "topology/link_target.h"
#include "topology/priq.h"

void TNode::AddParent(TNode* p, CNbrList* nbrs) {
  const uint8_t n = m_byParentNum;
  if (n >= kMaxParents) return;
  m_pParents[n] = p;
  uint8_t flag = 0;
  if (n > 0) {
    // The flag depends only on this node's name and the neighbour table,
    // which does not change during a run: reuse what the first entry found.
    flag = m_byParentFlag[0];
  } else if (nbrs != nullptr) {
    for (const CNbr* r = nbrs->First(); r != nullptr; r = r->m_pNext) {
      if (NameCmp(r->m_szNbrName, m_szName) == 0) {
        flag = r->m_byFlag;
        break;
      }
    }
  }
  m_byParentFlag[n] = flag;
  m_byParentNum = static_cast<uint8_t>(n + 1);
}

namespace {

void ClearParents(TNode* n) {
  for (TNode*& p : n->m_pParents) p = nullptr;
  n->m_byParentNum = 0;
  n->m_byNextParent = 0;
}

}  // namespace

void CLsdb::CalcSPF() {
  ORVEK2::CAutoMutex hold(m_pLock);
  for (TNode* n = Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
    n->m_bySPFState = SPF_UNSEEN;
    ClearParents(n);
  }
  if (m_pOwner == nullptr) return;
  TNode* own = Find(m_pOwner->OwnName());
  if (own == nullptr) return;
  CNbrList* nbrs = m_pOwner->Neighbours();

  CPriQ queue;
  queue.Insert(own);
  own->m_bySPFState = SPF_QUEUED;
  CLinkTargets targets(this);
  while (CPriQElt* e = queue.PopMin()) {
    TNode* u = TNode::FromElt(e);
    u->m_bySPFState = SPF_SETTLED;
    for (uint16_t i = 0; i < u->m_wLinkNum; ++i) {
      const LSALink& link = u->m_pLinks[i];
      if (link.byState == kLinkWithdrawn) continue;
      TNode* v = targets.Resolve(u, i);
      if (v == nullptr || v->m_bySPFState == SPF_SETTLED) continue;
      const uint32_t c = u->m_dwKey + link.byCost;
      if (v->m_bySPFState == SPF_QUEUED) {
        if (c > v->m_dwKey) continue;
        if (c < v->m_dwKey) {
          // Parents that offered the costlier path are not on a shortest
          // path: keeping them would route over it and could crowd the
          // cheaper parents out of the ten slots.
          queue.Remove(v);
          ClearParents(v);
        }
      }
      if (v->m_bySPFState != SPF_QUEUED || c < v->m_dwKey) {
        v->m_dwKey = c;
        queue.Insert(v);
        v->m_bySPFState = SPF_QUEUED;
      }
      v->AddParent(u, nbrs);
    }
  }
}

void OSPF::CalcSPF() { m_Lsdb.CalcSPF(); }
