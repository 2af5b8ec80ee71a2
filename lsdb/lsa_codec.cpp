// The version-2 encoding of an LSA and its decoders (version 1: lsa_v1.cpp).
//
// Decoders take the number of readable bytes and never read beyond it,
// whatever the header's counts and lengths claim.
#include <cstring>
#include <new>

#include "lsdb/age_wheel.h"
#include "lsdb/lsa.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/wire.h"

namespace {

constexpr uint32_t kFixedHead = 12;
constexpr uint32_t kMaxHeadLen = kFixedHead + kWireNameMax + 1;  // 49
// Bytes searched for a name's terminator before the header is refused.
constexpr uint32_t kNameScan = 1024;

uint16_t NameLen(const char* field) { return static_cast<uint16_t>(BoundedLen(field, kNameMax)); }

// Length of the terminated string at p within avail bytes; false when the
// terminator is not there.
bool WireString(const uint8_t* p, uint32_t avail, uint32_t* len) {
  const void* nul = memchr(p, 0, avail);
  if (!nul) return false;
  *len = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p);
  return true;
}

// Copies a name of `len` wire bytes into a 38-byte field.
void CopyWireName(char* dst, const uint8_t* src, uint32_t len) {
  const uint32_t n = len < kNameMax ? len : static_cast<uint32_t>(kNameMax);
  memcpy(dst, src, n);
  memset(dst + n, 0, kNameField - n);
}

// The name of a received LSA as a field: the bytes after the fixed header
// up to a terminator, the end of what was received, or 37 bytes.
struct TWireName {
  char field[kNameField] = {};
};
TWireName WireName(const uint8_t* wire, uint32_t len) {
  TWireName out;
  if (wire && len > kFixedHead) {
    const uint8_t* name = wire + kFixedHead;
    const uint32_t avail = len - kFixedHead;
    uint32_t n = 0;
    while (n < avail && n < kNameMax && name[n] != 0) ++n;
    CopyWireName(out.field, name, n);
  }
  return out;
}

// At most this many links can follow a header in `avail` bytes.
uint16_t LinksThatFit(uint16_t claimed, uint32_t avail) {
  const uint32_t fit = avail / 4;
  return static_cast<uint16_t>(claimed < fit ? claimed : fit);
}

}  // namespace

uint16_t CLSA::DecodeHeader(const uint8_t* wire, uint32_t len) {
  if (!wire || len <= kFixedHead) return 0;
  uint32_t avail = len - kFixedHead;
  if (avail > kNameScan) avail = kNameScan;
  uint32_t nameLen = 0;
  if (!WireString(wire + kFixedHead, avail, &nameLen)) return 0;
  const uint16_t age = Get16(wire);
  m_wAge = age > kMaxAge ? kMaxAge : age;
  m_wLength = Get16(wire + 2);
  m_dwSeq = Get32(wire + 4);
  m_wLinkNum = Get16(wire + 8);
  m_wChecksum = Get16(wire + 10);
  return static_cast<uint16_t>(kFixedHead + nameLen + 1);
}

// Decodes up to `count` links from p (avail bytes) into m_pLinks, which has
// room for them. m_wLinkNum always covers exactly the links stored, also
// while proxy maintenance runs for a link; links past them let their names
// go. Sets *changed: whether the first `before` links held before differ
// from those decoded, by count or content. False when a name could not be
// interned: then the LSA keeps no links. m_wLength counts from headLen, the
// received header's length.
static bool DecodeLinks(CLSA* lsa, ILsaOwner* owner, uint16_t headLen, const uint8_t* p,
                        uint32_t avail, uint16_t count, uint16_t before, bool* changedOut) {
  uint32_t length = headLen;
  bool changed = false;
  bool interned = true;
  uint16_t i = 0;
  for (; i < count && avail >= 4; ++i) {
    uint32_t nameLen = 0;
    if (!WireString(p + 3, avail - 3, &nameLen)) break;
    LSALink& l = lsa->m_pLinks[i];
    char name[kNameField];
    CopyWireName(name, p + 3, nameLen);
    // A refresh brings the names the links hold already: no interning.
    const bool sameName = NameFieldCmp(l.Name(), name) == 0;
    if (!sameName && !l.SetName(name)) {
      interned = false;
      break;
    }
    changed = changed || i >= before || l.byCost != p[0] || l.byState != p[2] || !sameName;
    l.byCost = p[0];
    l.byRole = p[1];
    l.byState = p[2];
    length += 4u + NameLen(l.Name());
    lsa->m_wLinkNum = static_cast<uint16_t>(i + 1);
    lsa->m_wLength = static_cast<uint16_t>(length);
    p += 4 + nameLen;
    avail -= 4 + nameLen;
    if (l.byState != kLinkNormal && owner) owner->MaintainProxyLink(lsa, i);
  }
  if (!interned) {
    i = 0;
    length = headLen;
  }
  lsa->m_wLinkNum = i;
  lsa->m_wLength = static_cast<uint16_t>(length);
  lsa->ReleaseUnusedLinks();
  *changedOut = changed || i != before;
  return interned;
}

CLSA::CLSA(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy)
    : CAVLitem(WireName(wire, len).field) {
  m_byProxy = byProxy;
  const uint16_t head = DecodeHeader(wire, len);
  const uint16_t count = m_wLinkNum;
  // No count without an array: links are counted in as they are decoded.
  m_wLinkNum = 0;
  if (head == 0 || head > kMaxHeadLen) {
    // Unterminated or over-long name: the LSA keeps only its header, with
    // the length of what its encoders will write.
    m_wLength = HeadLen();
    return;
  }
  m_wLength = head;
  const uint16_t fit = LinksThatFit(count, len - head);
  if (fit == 0) return;
  m_pLinks = NewLinks(fit);
  if (!m_pLinks) {
    if (owner) owner->LogNotice("CLSA::CLSA", 4013, Name());
    return;
  }
  m_wLinkCap = fit;
  bool changed = false;
  if (!DecodeLinks(this, owner, head, wire + head, len - head, fit, 0, &changed) && owner) {
    owner->LogNotice("CLSA::CLSA", 4013, Name());
  }
}

int CLSA::Decode(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy,
                 bool* linksChanged) {
  bool changedDummy = false;
  bool& changed = linksChanged != nullptr ? *linksChanged : changedDummy;
  const uint16_t before = m_wLinkNum;
  // Clearing the bin links of an LSA still in a bin would break the chain.
  if (m_wFlags & kLsaInBin) AgeBinUnlink(this);
  m_wFlags &= static_cast<uint16_t>(~(kLsaInBin | kLsaSelfOrig));
  m_dwBinNext = m_dwBinPrev = kNoLsaSlot;
  m_wBin = 0;
  m_byProxy = byProxy;
  const uint16_t head = DecodeHeader(wire, len);
  const uint16_t count = m_wLinkNum;
  m_wLinkNum = 0;
  changed = before != 0;
  if (head == 0 || head > kMaxHeadLen) {
    m_wLength = HeadLen();
    return 1;
  }
  m_wLength = head;
  const uint16_t fit = LinksThatFit(count, len - head);
  if (fit == 0) return 0;
  uint16_t kept = before;
  if (m_wLinkCap < fit) {
    // The old links are replaced anyway, so nothing needs copying.
    LSALink* links = NewLinks(fit);
    if (!links) {
      // Header only; the old array stays allocated and counted in m_wLinkCap.
      if (owner) owner->LogNotice("CLSA::Decode", 4013, Name());
      return 1;
    }
    DeleteLinks(m_pLinks, m_wLinkCap);
    m_pLinks = links;
    m_wLinkCap = fit;
    kept = 0;  // nothing left to compare with
  }
  bool linksDiffer = false;
  const bool interned = DecodeLinks(this, owner, head, wire + head, len - head, fit, kept, &linksDiffer);
  changed = linksDiffer || kept != before;
  if (!interned) {
    if (owner) owner->LogNotice("CLSA::Decode", 4013, Name());
    return 1;
  }
  return 0;
}

uint32_t PacketLSAHead(uint8_t* out, const CLSA* lsa) {
  const uint16_t nameLen = NameLen(lsa->Name());
  Put16(out, lsa->CurrentAge());
  Put16(out + 2, lsa->m_wLength);
  Put32(out + 4, lsa->m_dwSeq);
  Put16(out + 8, lsa->m_wLinkNum);
  Put16(out + 10, lsa->m_wChecksum);
  memcpy(out + kFixedHead, lsa->Name(), nameLen);
  out[kFixedHead + nameLen] = 0;
  return kFixedHead + nameLen + 1;
}

uint32_t PacketLSALinks(uint8_t* out, const CLSA* lsa, uint16_t count) {
  if (count > lsa->m_wLinkNum) count = lsa->m_wLinkNum;
  uint32_t off = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const LSALink& l = lsa->m_pLinks[i];
    const char* name = l.Name();
    const uint16_t nameLen = NameLen(name);
    out[off] = l.byCost;
    out[off + 1] = l.byRole;
    out[off + 2] = l.byState;
    memcpy(out + off + 3, name, nameLen);
    out[off + 3 + nameLen] = 0;
    off += 4u + nameLen;
  }
  return off;
}
