// The snapshot of a shortest-path run's inputs: one serialisation, written
// into the database's buffer after a full run and compared against it
// before the next. Both go through Serialise, so they cannot disagree on
// the layout; every part is fixed-size or has its length in front, so equal
// bytes mean equal inputs.
#include "topology/spf_inputs.h"

#include <cstring>
#include <new>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "ospf/nbr.h"

namespace {

constexpr uint8_t kNullName = 0xFF;  // no name at all (lengths stop at 37)
constexpr uint8_t kMoreNbrs = 1;
constexpr uint8_t kNoMoreNbrs = 0;

// Counts the bytes.
class CSizer {
 public:
  bool Put(const void*, size_t n) {
    m_dwSize += n;
    return true;
  }
  size_t Size() const { return m_dwSize; }

 private:
  size_t m_dwSize = 0;
};

// Appends to a buffer reserved for the whole serialisation.
class CWriter {
 public:
  explicit CWriter(std::vector<uint8_t>& out) : m_out(out) {}
  bool Put(const void* p, size_t n) {
    if (n == 0) return true;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_out.insert(m_out.end(), b, b + n);
    return true;
  }

 private:
  std::vector<uint8_t>& m_out;
};

// Compares with a stored serialisation; stops at the first difference.
class CComparer {
 public:
  explicit CComparer(const std::vector<uint8_t>& in) : m_pAt(in.data()), m_dwLeft(in.size()) {}
  bool Put(const void* p, size_t n) {
    if (n > m_dwLeft) return false;
    if (n != 0 && memcmp(m_pAt, p, n) != 0) return false;
    m_pAt += n;
    m_dwLeft -= n;
    return true;
  }
  bool AtEnd() const { return m_dwLeft == 0; }

 private:
  const uint8_t* m_pAt;
  size_t m_dwLeft;
};

// A name as the run's comparisons see it: the bytes before the terminator,
// at most 37.
template <class Sink>
bool PutName(Sink& s, const char* name) {
  if (name == nullptr) return s.Put(&kNullName, 1);
  const uint8_t len = static_cast<uint8_t>(BoundedLen(name, kNameMax));
  return s.Put(&len, 1) && s.Put(name, len);
}

// The records AddParent walks, in its order: name and flag.
template <class Sink>
bool PutNbrs(Sink& s, const CNbrList* nbrs) {
  for (const CNbr* r = nbrs != nullptr ? nbrs->First() : nullptr; r != nullptr; r = r->m_pNext) {
    if (!s.Put(&kMoreNbrs, 1) || !PutName(s, r->m_szNbrName) || !s.Put(&r->m_byFlag, 1)) {
      return false;
    }
  }
  return s.Put(&kNoMoreNbrs, 1);
}

template <class Sink>
bool Serialise(const CLsdb& db, Sink& s) {
  // The version first: when it moved, the comparison ends here, and when
  // it did not, the LSAs the snapshot names are still in the database.
  const uint32_t head[2] = {db.m_dwVersion, db.m_dwCount};
  if (!s.Put(head, sizeof head)) return false;
  const ILsaOwner* owner = db.Owner();
  const uint8_t hasOwner = owner != nullptr ? 1 : 0;
  if (!s.Put(&hasOwner, 1)) return false;
  if (owner != nullptr) {
    if (!PutName(s, owner->OwnName()) || !PutNbrs(s, owner->Neighbours())) return false;
  }
  for (const TNode* n = db.Head(); n != nullptr; n = static_cast<const TNode*>(n->m_pNext)) {
    const uint16_t num = n->m_wLinkNum;
    if (!s.Put(&n, sizeof n) || !s.Put(&num, sizeof num)) return false;
    if (!s.Put(n->m_pLinks, static_cast<size_t>(num) * sizeof(LSALink))) return false;
  }
  return true;
}

}  // namespace

bool SpfInputsUnchanged(const CLsdb& db) {
  if (!db.m_bSpfInputsSet) return false;
  CComparer cmp(db.m_vecSpfInputs);
  return Serialise(db, cmp) && cmp.AtEnd();
}

void SpfInputsForget(CLsdb& db) { db.m_bSpfInputsSet = false; }

void SpfInputsStore(CLsdb& db) {
  db.m_bSpfInputsSet = false;
  CSizer sizer;
  Serialise(db, sizer);
  std::vector<uint8_t>& buf = db.m_vecSpfInputs;
  buf.clear();
  try {
    // Exactly the size: one buffer per database, and there may be many.
    if (buf.capacity() < sizer.Size()) buf.reserve(sizer.Size());
    CWriter out(buf);
    Serialise(db, out);
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(buf);  // allocates nothing
    return;
  }
  db.m_bSpfInputsSet = true;
}
