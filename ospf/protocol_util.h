// Helpers shared by the protocol routines: the deferred shortest-path run,
// sequence numbers of self-originated LSAs, and bounded reads of names
// from received bodies.
//
// Thread safety: work thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "lsdb/name.h"
#include "ospf/component.h"

// Collects the shortest-path runs asked for during one operation (proxy
// maintenance inside a rebuild or a decode, removals) into one run at its
// end. Batches nest; the outermost one runs CalcSPF.
// REQUIRES: opened after the database lock was taken, so that the closing
// run happens under the same hold as the changes that asked for it.
class CSpfBatch {
 public:
  explicit CSpfBatch(OSPF& ospf) : m_ospf(ospf) { ++m_ospf.m_nSpfBatch; }
  ~CSpfBatch() {
    if (--m_ospf.m_nSpfBatch == 0 && m_ospf.m_bSpfDue) {
      m_ospf.m_bSpfDue = 0;
      m_ospf.CalcSPF();
    }
  }
  void Due() { m_ospf.m_bSpfDue = 1; }

  CSpfBatch(const CSpfBatch&) = delete;
  CSpfBatch& operator=(const CSpfBatch&) = delete;

 private:
  OSPF& m_ospf;
};

// CalcSPF now, or at the end of the open batch.
inline void RequestSpf(OSPF& ospf) {
  if (ospf.m_nSpfBatch > 0) {
    ospf.m_bSpfDue = 1;
  } else {
    ospf.CalcSPF();
  }
}

// Builds the own LSA from the neighbour table, draws its checksum, inserts
// it and puts it into its age bin. Null (and nothing kept) when it cannot be
// made or inserted. REQUIRES: database lock held, no own LSA yet.
TNode* NewOwnLsa(OSPF& ospf);

// Raises the own LSA's sequence number by one; false when it does not:
// during a flush (which its fresh start follows), and at 0xFFFFFFFF, where
// the flush begins (StartOwnFlush). REQUIRES: database lock held.
bool AdvanceSeq(OSPF& ospf, TNode* lsa);

// Puts the own LSA at MaxAge with sequence 0xFFFFFFFF and the higher of its
// checksum and `checksum`, and floods it: newer than any instance a peer
// can hold. OSPF::FinishOwnFlush starts it again at 0 once no list holds
// the flush. Again during a flush: the flush goes out again, with the
// higher checksum.
void StartOwnFlush(OSPF& ospf, TNode* lsa, uint16_t checksum);

// Sends at once, to every neighbour speaking version 2, a one-entry LSU
// naming `lsa` at MaxAge with sequence 0xFFFFFFFF and `checksum` (the flush
// of a proxy LSA). It is built in a buffer of its own, so a packet under
// construction in the packet buffer is left alone.
void FlushSelfOrig(OSPF& ospf, const CLSA* lsa, uint16_t checksum);

// ReoriginateOwnLsa knowing the received checksum, which the flush at
// 0xFFFFFFFF must beat.
void ReoriginateSelfOrig(OSPF& ospf, TNode* lsa, uint32_t receivedSeq, uint16_t receivedChecksum);

// Copies the NUL-terminated name at `p`, of which `avail` bytes may be read,
// into `out` (at most 37 characters kept, always terminated). Returns the
// name's length on the wire, or -1 when no NUL lies within `avail`.
inline int32_t ReadWireName(const uint8_t* p, uint32_t avail, char out[kNameField]) {
  const char* s = reinterpret_cast<const char*>(p);
  uint32_t n = 0;
  while (n < avail && s[n] != '\0') ++n;
  if (n == avail) {
    out[0] = '\0';
    return -1;
  }
  CopyName(out, s);
  return static_cast<int32_t>(n);
}

// Copies a fixed-width name field (version-1 packets: 32 bytes, not always
// terminated) into `out`, at most `width` characters.
inline void ReadFixedName(const uint8_t* p, size_t width, char out[kNameField]) {
  size_t n = BoundedLen(reinterpret_cast<const char*>(p), width < kNameMax ? width : kNameMax);
  memcpy(out, p, n);
  out[n] = '\0';
}

// Mirrors a role for a back link: 0 becomes 1, 1 becomes 0, anything else 2.
inline uint8_t MirrorRole(uint8_t role) {
  if (role == 0) return 1;
  if (role == 1) return 0;
  return 2;
}
