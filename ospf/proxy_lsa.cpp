// Proxy LSAs: every node keeps, for each node that some neighbour serves as
// proxy, an LSA with one back link per serving node, so that the shortest
// paths reach the proxied node. Built from the links that are decoded or
// rebuilt; never removed while the component lives.
//
// Thread safety: work thread only, under the database lock.
#include <cstring>
#include <new>
#include <utility>

#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint16_t kProxyLinkStep = 5;

int FindLink(const CLSA* lsa, const char* name) {
  for (uint16_t k = 0; k < lsa->m_wLinkNum; ++k) {
    if (NameCmp(lsa->m_pLinks[k].Name(), name) == 0) return k;
  }
  return -1;
}

// False when the name could not be interned.
bool SetBackLink(LSALink& link, uint8_t role, const char* name) {
  link.byCost = 1;
  link.byRole = role;
  link.byState = kLinkNormal;
  return link.SetName(name);
}

}  // namespace

void OSPF::MaintainProxyLink(CLSA* owner, uint16_t i) {
  if (owner == nullptr || owner->m_pLinks == nullptr || i >= owner->m_wLinkCap) return;
  const LSALink& link = owner->m_pLinks[i];
  // A link naming its own LSA serves nobody; making a proxy of that name
  // would take the name from the LSA being built.
  if (NameCmp(link.Name(), owner->Name()) == 0) return;
  if (link.byState != kLinkProxy && link.byState != kLinkWithdrawn) return;

  char target[kNameField];
  CopyName(target, link.Name());
  const uint8_t state = link.byState;
  const uint8_t role = MirrorRole(link.byRole);
  const uint16_t backLen = static_cast<uint16_t>(4 + BoundedLen(owner->Name(), kNameMax));

  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  TNode* proxy = m_Lsdb.Find(target);

  if (state == kLinkWithdrawn) {
    if (proxy == nullptr) return;
    const int k = FindLink(proxy, owner->Name());
    if (k < 0) return;
    for (uint16_t j = static_cast<uint16_t>(k); j + 1 < proxy->m_wLinkNum; ++j) {
      proxy->m_pLinks[j] = std::move(proxy->m_pLinks[j + 1]);
    }
    --proxy->m_wLinkNum;
    proxy->ReleaseUnusedLinks();
    proxy->m_wLength = static_cast<uint16_t>(proxy->m_wLength - backLen);
    m_Lsdb.LinksChanged(proxy);
    RequestSpf(*this);
    return;
  }

  bool created = false;
  if (proxy == nullptr) {
    proxy = new (std::nothrow) TNode(target, 1);
    if (proxy == nullptr) return;
    if (!proxy->GrowLinks(kProxyLinkStep)) {
      delete proxy;
      return;
    }
    proxy->m_wAge = kMaxAge;  // never in a bin, never expires
    if (!SetBackLink(proxy->m_pLinks[0], role, owner->Name())) {
      delete proxy;
      return;
    }
    proxy->m_wLinkNum = 1;
    proxy->m_wLength = static_cast<uint16_t>(proxy->HeadLen() + backLen);
    if (!m_Lsdb.Insert(proxy)) {
      delete proxy;
      return;
    }
    created = true;
  }

  if (FindLink(proxy, owner->Name()) >= 0) {
    if (created) RequestSpf(*this);
    return;
  }
  // Grown only when a link is to be appended: an existing back link must
  // not make a full array grow on every decode.
  if (proxy->m_wLinkNum >= proxy->m_wLinkCap) {
    if (proxy->m_wLinkCap > 0xFFFF - kProxyLinkStep) return;
    if (!proxy->GrowLinks(static_cast<uint16_t>(proxy->m_wLinkCap + kProxyLinkStep))) return;
  }
  if (!SetBackLink(proxy->m_pLinks[proxy->m_wLinkNum], role, owner->Name())) return;
  ++proxy->m_wLinkNum;
  proxy->m_wLength = static_cast<uint16_t>(proxy->m_wLength + backLen);
  m_Lsdb.LinksChanged(proxy);
  RequestSpf(*this);
}
