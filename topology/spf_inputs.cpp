// The kept inputs of a shortest-path run, in the database's buffer:
//
//   version u32, link version u32, owner u8; with an owner: the
//   own name, then per neighbour record 1 u8, name, m_byFlag u8; then 0 u8
//
// A name is its length u8 (0xFF: none at all) and its bytes before the
// terminator. Every part is fixed-size or has its length in front, so equal
// bytes mean equal inputs.
#include "topology/spf_inputs.h"

#include <cstring>
#include <new>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"

namespace {

constexpr uint8_t kNullName = 0xFF;
constexpr uint8_t kMoreNbrs = 1;
constexpr uint8_t kNoMoreNbrs = 0;

// The bytes a bounded 37-byte comparison sees.
template <class Sink>
void PutName(Sink& s, const char* name) {
  if (name == nullptr) {
    s.Put(&kNullName, 1);
    return;
  }
  const uint8_t len = static_cast<uint8_t>(BoundedLen(name, kNameMax));
  s.Put(&len, 1);
  s.Put(name, len);
}

template <class Sink>
void PutInputs(const CLsdb& db, Sink& s) {
  // The versions first: when one moved, a comparison fails at once.
  const uint32_t head[2] = {db.m_dwVersion, db.m_dwLinkVersion};
  s.Put(head, sizeof head);
  const ILsaOwner* owner = db.Owner();
  const uint8_t hasOwner = owner != nullptr ? 1 : 0;
  s.Put(&hasOwner, 1);
  if (owner == nullptr) return;
  PutName(s, owner->OwnName());
  const CNbrList* nbrs = owner->Neighbours();
  for (const CNbr* r = nbrs != nullptr ? nbrs->First() : nullptr; r != nullptr && s.Good();
       r = r->m_pNext) {
    s.Put(&kMoreNbrs, 1);
    PutName(s, r->m_szNbrName);
    s.Put(&r->m_byFlag, 1);
  }
  s.Put(&kNoMoreNbrs, 1);
}

// Appends to a buffer whose capacity was reserved: never allocates.
class CWriter {
 public:
  explicit CWriter(std::vector<uint8_t>& buf) : m_vecBuf(buf) { buf.clear(); }
  void Put(const void* p, size_t n) {
    if (!m_bGood || n > m_vecBuf.capacity() - m_vecBuf.size()) {
      m_bGood = false;
      return;
    }
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_vecBuf.insert(m_vecBuf.end(), b, b + n);
  }
  bool Good() const { return m_bGood; }

 private:
  std::vector<uint8_t>& m_vecBuf;
  bool m_bGood = true;
};

// Counts the bytes.
class CSizer {
 public:
  void Put(const void*, size_t n) { m_dwSize += n; }
  bool Good() const { return true; }
  size_t Size() const { return m_dwSize; }

 private:
  size_t m_dwSize = 0;
};

// Compares with the kept bytes from the start; stops at the first
// difference.
class CComparer {
 public:
  CComparer(const uint8_t* at, const uint8_t* end) : m_pAt(at), m_pEnd(end) {}
  void Put(const void* p, size_t n) {
    if (!m_bGood || n > static_cast<size_t>(m_pEnd - m_pAt) || (n != 0 && memcmp(m_pAt, p, n) != 0)) {
      m_bGood = false;
      return;
    }
    m_pAt += n;
  }
  bool Good() const { return m_bGood; }
  bool AtEnd() const { return m_pAt == m_pEnd; }

 private:
  const uint8_t* m_pAt;
  const uint8_t* m_pEnd;
  bool m_bGood = true;
};

}  // namespace

bool SpfSkipUnchanged(CLsdb& db) {
  if (!db.m_bSpfInputsSet) return false;
  const std::vector<uint8_t>& buf = db.m_vecSpfInputs;
  CComparer cmp(buf.data(), buf.data() + buf.size());
  PutInputs(db, cmp);
  if (!cmp.Good() || !cmp.AtEnd()) return false;
  if (db.m_bSpfPositionsMoved) {
    for (TSpfSlot& v : db.m_vecSpfSlots) v.m_byNextParent = 0;
    db.m_bSpfPositionsMoved = false;
  }
  return true;
}

void SpfInputsStore(CLsdb& db) {
  db.m_bSpfInputsSet = false;
  std::vector<uint8_t>& buf = db.m_vecSpfInputs;
  CSizer sizer;
  PutInputs(db, sizer);
  if (buf.capacity() < sizer.Size()) {
    try {
      buf.reserve(sizer.Size());
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  CWriter w(buf);
  PutInputs(db, w);
  db.m_bSpfInputsSet = w.Good();
}
