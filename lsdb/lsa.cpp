// The LSA record: construction, age, ordering of instances, link storage.
#include "lsdb/lsa.h"

#include <new>
#include <utility>

#include "lsdb/age_wheel.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/wire.h"
#include "lsdb/nbr.h"

namespace {

uint16_t NameLen(const char* field) { return static_cast<uint16_t>(BoundedLen(field, kNameMax)); }

}  // namespace

CAVLitem::CAVLitem(const char* name) {
  if (!InternName(name != nullptr ? name : "", &m_dwNameId)) m_dwNameId = kNoNameId;
  m_qwHead[0] = NameWord(Name());
  // A text that ends in its first word has no second.
  m_qwHead[1] = ZeroBytes(m_qwHead[0]) != 0 ? 0 : NameWord(Name() + 8);
}

CAVLitem::~CAVLitem() { NameRelease(m_dwNameId); }

CLSA::CLSA(const char* name, uint8_t byProxy) : CAVLitem(name) {
  m_wFlags = kLsaSelfOrig;
  m_byProxy = byProxy;
}

CLSA::CLSA(ILsaOwner* owner) : CAVLitem(owner ? owner->OwnName() : "") {
  m_wFlags = kLsaSelfOrig;
  m_wLength = HeadLen();

  CNbrList* nbrs = owner ? owner->Neighbours() : nullptr;
  const uint16_t n = nbrs ? nbrs->Count() : 0;
  const uint16_t cap = n > 5 ? n : 5;
  m_pLinks = NewLinks(cap);
  if (!m_pLinks) {
    if (owner) owner->LogNotice("CLSA::CLSA", 4013, Name());
    return;
  }
  m_wLinkCap = cap;

  // The work thread is the only writer of the table, so it walks it unlocked
  // (taking the table lock here would order it before the database lock that
  // proxy maintenance takes).
  uint32_t len = m_wLength;
  uint16_t i = 0;
  for (CNbr* nbr = nbrs ? nbrs->First() : nullptr; nbr && i < n; nbr = nbr->m_pNext, ++i) {
    LSALink& l = m_pLinks[i];
    l.byCost = 1;
    l.byRole = nbr->m_byFlag;
    l.byState = nbr->m_byType;
    if (!l.SetName(nbr->m_szNbrName)) {
      // As without an array: no links (proxies already made stay until
      // the next rebuild settles them).
      if (owner) owner->LogNotice("CLSA::CLSA", 4013, Name());
      m_wLinkNum = 0;
      m_wLength = HeadLen();
      return;
    }
    len += 4u + NameLen(l.Name());
    m_wLinkNum = static_cast<uint16_t>(i + 1);
    if (l.byState != kLinkNormal && owner) owner->MaintainProxyLink(this, i);
  }
  m_wLinkNum = i;
  // Wraps past 65535 with very many long names; WireLength() has the truth.
  m_wLength = static_cast<uint16_t>(len);
}

CLSA::~CLSA() {
  // An LSA must never be freed while a bin still points to it.
  if (m_wFlags & kLsaInBin) AgeBinUnlink(this);
  DeleteLinks(m_pLinks, m_wLinkCap);
}

uint16_t CLSA::CurrentAge() const {
  if (m_wAge >= kMaxAge) return kMaxAge;
  uint32_t age = m_wBin <= g_wAgeClock ? static_cast<uint32_t>(g_wAgeClock - m_wBin)
                                       : static_cast<uint32_t>(g_wAgeClock) + kAgeBins - m_wBin;
  return static_cast<uint16_t>(age > kMaxAge ? kMaxAge : age);
}

int CLSA::CompareSeq(const uint8_t* header) const {
  const uint16_t rawAge = Get16(header);
  const uint16_t a = rawAge > kMaxAge ? kMaxAge : rawAge;
  const uint16_t s = CurrentAge();
  const uint32_t seq = Get32(header + 4);
  if (seq > m_dwSeq) return 1;
  if (seq < m_dwSeq) return -1;
  if (a == kMaxAge && s != kMaxAge) return 1;
  if (a != kMaxAge && s == kMaxAge) return -1;
  return 0;
}

int CLSA::Compare(const uint8_t* header) const {
  const uint16_t rawAge = Get16(header);
  const uint32_t a = rawAge > kMaxAge ? kMaxAge : rawAge;
  const uint32_t s = CurrentAge();
  const uint32_t seq = Get32(header + 4);
  if (seq > m_dwSeq) return 1;
  if (seq < m_dwSeq) return -1;
  const uint16_t sum = Get16(header + 10);
  if (sum > m_wChecksum) return 1;
  if (sum < m_wChecksum) return -1;
  if (a == kMaxAge && s != kMaxAge) return 1;
  if (a != kMaxAge && s == kMaxAge) return -1;
  if (a + 899 < s) return 1;  // received younger by 900 or more
  if (a > s + 899) return -1;
  return 0;
}

uint32_t CLSA::WireLength() const {
  uint32_t len = HeadLen();
  for (uint16_t i = 0; i < m_wLinkNum; ++i) len += 4u + NameLen(m_pLinks[i].Name());
  return len;
}

bool CLSA::GrowLinks(uint16_t cap) {
  if (cap <= m_wLinkCap) return true;
  LSALink* links = NewLinks(cap);
  if (!links) return false;
  for (uint16_t i = 0; i < m_wLinkNum; ++i) links[i] = std::move(m_pLinks[i]);
  DeleteLinks(m_pLinks, m_wLinkCap);
  m_pLinks = links;
  m_wLinkCap = cap;
  return true;
}

void CLSA::ReleaseUnusedLinks() {
  for (uint16_t i = m_wLinkNum; i < m_wLinkCap; ++i) m_pLinks[i].ClearName();
}

TNode::TNode(const char* name, uint8_t byProxy) : CLSA(name, byProxy) {}
TNode::TNode(ILsaOwner* owner) : CLSA(owner) {}
TNode::TNode(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy)
    : CLSA(owner, wire, len, byProxy) {}
