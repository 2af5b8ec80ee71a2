// The snapshot of a shortest-path run's inputs, in the database's buffer:
//
//   head    version u32, count u32, owner u8; with an owner: the own name,
//           then per neighbour record 1 u8, name, m_byFlag u8; then 0 u8
//   n       the list's length, u32
//   nodes   the n LSAs in list order, as pointers
//   links   per LSA: link count u16; per link byCost u8, byState u8, name
//   trailer 8 zero bytes, so that names can be compared a word at a time
//
// A name is its length u8 (0xFF: none at all) and its bytes before the
// terminator. Every part is fixed-size or has its length in front, so equal
// bytes mean equal inputs. WriteSnapshot writes the snapshot and
// SpfSkipUnchanged compares against it, both along the stored nodes, so
// that the LSAs' scattered memory is fetched ahead instead of one list step
// at a time.
#include "topology/spf_inputs.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "ospf/nbr.h"

namespace {

constexpr uint8_t kNullName = 0xFF;
constexpr uint8_t kMoreNbrs = 1;
constexpr uint8_t kNoMoreNbrs = 0;
constexpr uint8_t kTrailer[8] = {};

uint64_t Load8(const void* p) {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  return w;
}

// The bytes a bounded 37-byte comparison sees.
template <class Sink>
bool PutName(Sink& s, const char* name) {
  if (name == nullptr) return s.Put(&kNullName, 1);
  const uint8_t len = static_cast<uint8_t>(BoundedLen(name, kNameMax));
  return s.Put(&len, 1) && s.Put(name, len);
}

// BoundedLen of a 38-byte name field, a word at a time.
uint8_t FieldNameLen(const char* f) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < 32; i += 8) {
      const uint64_t x = Load8(f + i);
      // The lowest flagged byte is exactly the first NUL of x.
      const uint64_t nul = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      if (nul != 0) return static_cast<uint8_t>(i + std::countr_zero(nul) / 8);
    }
    return static_cast<uint8_t>(32 + BoundedLen(f + 32, kNameMax - 32));
  } else {
    return static_cast<uint8_t>(BoundedLen(f, kNameMax));
  }
}

// Counts the bytes.
class CSizer {
 public:
  bool Put(const void*, size_t n) {
    m_dwSize += n;
    return true;
  }
  bool PutLink(const LSALink& l) { return Put(nullptr, 3 + FieldNameLen(l.szName)); }
  size_t Size() const { return m_dwSize; }

 private:
  size_t m_dwSize = 0;
};

// Writes into the buffer's capacity, so it never allocates; false once the
// snapshot does not fit.
class CWriter {
 public:
  CWriter(uint8_t* at, uint8_t* end) : m_pAt(at), m_pEnd(end) {}
  bool Put(const void* p, size_t n) {
    if (n > static_cast<size_t>(m_pEnd - m_pAt)) return false;
    if (n != 0) memcpy(m_pAt, p, n);
    m_pAt += n;
    return true;
  }
  // A link as the run reads it: byCost, byState and the name. Where there
  // is room the whole name field is copied, one fixed-size copy, and what
  // follows overwrites the bytes past the name.
  bool PutLink(const LSALink& l) {
    const uint8_t len = FieldNameLen(l.szName);
    if (static_cast<size_t>(m_pEnd - m_pAt) < 3 + kNameField) {
      const uint8_t fixed[3] = {l.byCost, l.byState, len};
      return Put(fixed, sizeof fixed) && Put(l.szName, len);
    }
    m_pAt[0] = l.byCost;
    m_pAt[1] = l.byState;
    m_pAt[2] = len;
    memcpy(m_pAt + 3, l.szName, kNameField);
    m_pAt += 3 + len;
    return true;
  }
  // n bytes to be filled in later, or null when they do not fit.
  uint8_t* Reserve(size_t n) {
    if (n > static_cast<size_t>(m_pEnd - m_pAt)) return nullptr;
    uint8_t* at = m_pAt;
    m_pAt += n;
    return at;
  }
  uint8_t* At() const { return m_pAt; }

 private:
  uint8_t* m_pAt;
  uint8_t* m_pEnd;
};

// Compares with the stored bytes from the start; false at the first
// difference.
class CComparer {
 public:
  CComparer(const uint8_t* at, const uint8_t* end) : m_pAt(at), m_pEnd(end) {}
  bool Put(const void* p, size_t n) {
    if (n > static_cast<size_t>(m_pEnd - m_pAt)) return false;
    if (n != 0 && memcmp(m_pAt, p, n) != 0) return false;
    m_pAt += n;
    return true;
  }
  const uint8_t* At() const { return m_pAt; }

 private:
  const uint8_t* m_pAt;
  const uint8_t* m_pEnd;
};

template <class Sink>
bool PutHead(const CLsdb& db, Sink& s) {
  // The version first: when it moved, a comparison ends here.
  const uint32_t head[2] = {db.m_dwVersion, db.m_dwCount};
  if (!s.Put(head, sizeof head)) return false;
  const ILsaOwner* owner = db.Owner();
  const uint8_t hasOwner = owner != nullptr ? 1 : 0;
  if (!s.Put(&hasOwner, 1)) return false;
  if (owner == nullptr) return true;
  if (!PutName(s, owner->OwnName())) return false;
  const CNbrList* nbrs = owner->Neighbours();
  for (const CNbr* r = nbrs != nullptr ? nbrs->First() : nullptr; r != nullptr; r = r->m_pNext) {
    if (!s.Put(&kMoreNbrs, 1) || !PutName(s, r->m_szNbrName) || !s.Put(&r->m_byFlag, 1)) {
      return false;
    }
  }
  return s.Put(&kNoMoreNbrs, 1);
}

const TNode* NextOf(const TNode* n) { return static_cast<const TNode*>(n->m_pNext); }

// Whether the name field `live` holds exactly the `len` stored bytes at q.
// REQUIRES: len <= 37; 8 bytes readable at q + len.
bool NameMatches(const char* live, const uint8_t* q, uint8_t len) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Words within the first 32 bytes of the 38-byte field.
    for (; i + 8 <= len && i < 32; i += 8) {
      if (Load8(live + i) != Load8(q + i)) return false;
    }
    if (i < len && i < 32) {
      const uint64_t mask = ~0ull >> (64 - 8 * (len - i));
      if (((Load8(live + i) ^ Load8(q + i)) & mask) != 0) return false;
      i = len;
    }
  }
  for (; i < len; ++i) {
    if (static_cast<uint8_t>(live[i]) != q[i]) return false;
  }
  return len == kNameMax || live[len] == '\0';
}

// v's links against the stored ones at *at; advances *at past them.
// REQUIRES: the stored bytes end with the trailer, at or before `end`.
bool LinksEqual(const TNode* v, const uint8_t** at, const uint8_t* end) {
  const uint8_t* p = *at;
  if (end - p < 2) return false;
  uint16_t num;
  memcpy(&num, p, sizeof num);
  p += 2;
  if (num != v->m_wLinkNum) return false;
  const LSALink* links = v->m_pLinks;
  for (uint16_t i = 0; i < num; ++i) {
    if (end - p < 3) return false;
    const uint8_t len = p[2];
    if (p[0] != links[i].byCost || p[1] != links[i].byState || len > kNameMax) return false;
    if (static_cast<size_t>(end - p) < 3 + len + sizeof kTrailer) return false;
    if (!NameMatches(links[i].szName, p + 3, len)) return false;
    p += 3 + len;
  }
  *at = p;
  return true;
}

constexpr uint32_t kNodeAhead = 8;  // LSAs whose records are fetched ahead
constexpr uint32_t kLinksAhead = 4;  // LSAs whose link arrays are fetched ahead
constexpr size_t kLinkLinesAhead = 4;

const TNode* StoredNode(const uint8_t* nodes, uint32_t k) {
  const TNode* v;
  memcpy(&v, nodes + static_cast<size_t>(k) * sizeof v, sizeof v);
  return v;
}

// The fetches are inlined into the loops: a separate function of loads and
// prefetches counts as free of effects to the optimiser, and its calls are
// dropped.
[[gnu::always_inline]] inline void FetchLinks(const TNode* v) {
  const char* p = reinterpret_cast<const char*>(v->m_pLinks);
  const size_t bytes = static_cast<size_t>(v->m_wLinkNum) * sizeof(LSALink);
  for (size_t line = 0; line < kLinkLinesAhead && line * 64 < bytes; ++line) __builtin_prefetch(p + line * 64);
}

// Starts loading what the walks along the stored nodes will read at step
// k + kLinksAhead and k + kNodeAhead. REQUIRES: the n stored nodes are live.
[[gnu::always_inline]] inline void FetchAhead(const uint8_t* nodes, uint32_t k, uint32_t n) {
  if (k + kNodeAhead < n) {
    const TNode* ahead = StoredNode(nodes, k + kNodeAhead);
    __builtin_prefetch(&ahead->m_pNext);
    __builtin_prefetch(&ahead->m_pLinks);
    __builtin_prefetch(&ahead->m_byNextParent, 1);
  }
  if (k + kLinksAhead < n) FetchLinks(StoredNode(nodes, k + kLinksAhead));
}

size_t SnapshotSize(const CLsdb& db) {
  CSizer s;
  PutHead(db, s);
  size_t size = s.Size() + sizeof(uint32_t) + sizeof kTrailer;
  for (const TNode* v = db.Head(); v != nullptr; v = NextOf(v)) {
    size += sizeof v + sizeof v->m_wLinkNum;
    for (uint16_t i = 0; i < v->m_wLinkNum; ++i) size += 3 + FieldNameLen(v->m_pLinks[i].szName);
  }
  return size;
}

// False when the snapshot does not fit.
bool WriteSnapshot(const CLsdb& db, CWriter& w) {
  if (!PutHead(db, w)) return false;
  uint8_t* const count = w.Reserve(sizeof(uint32_t));
  if (count == nullptr) return false;
  const uint8_t* const nodes = w.At();
  uint32_t n = 0;
  for (const TNode* v = db.Head(); v != nullptr; v = NextOf(v), ++n) {
    if (!w.Put(&v, sizeof v)) return false;
  }
  memcpy(count, &n, sizeof n);
  // The links along the nodes just written: no list steps to wait for.
  for (uint32_t k = 0; k < n; ++k) {
    FetchAhead(nodes, k, n);
    const TNode* v = StoredNode(nodes, k);
    if (!w.Put(&v->m_wLinkNum, sizeof v->m_wLinkNum)) return false;
    for (uint16_t i = 0; i < v->m_wLinkNum; ++i) {
      if (!w.PutLink(v->m_pLinks[i])) return false;
    }
  }
  return w.Put(kTrailer, sizeof kTrailer);
}

}  // namespace

bool SpfSkipUnchanged(CLsdb& db) {
  if (!db.m_bSpfInputsSet) return false;
  const std::vector<uint8_t>& buf = db.m_vecSpfInputs;
  const uint8_t* const end = buf.data() + buf.size();
  CComparer head(buf.data(), end);
  if (!PutHead(db, head)) return false;
  const uint8_t* p = head.At();
  uint32_t n;
  if (end - p < static_cast<ptrdiff_t>(sizeof n)) return false;
  memcpy(&n, p, sizeof n);
  p += sizeof n;
  if (static_cast<size_t>(end - p) / sizeof(TNode*) < n) return false;
  const uint8_t* const nodes = p;
  p += static_cast<size_t>(n) * sizeof(TNode*);

  // The version has not moved, so no LSA left the database since the
  // snapshot: every stored node is live and may be read ahead. Each is
  // still checked against the list before its links are compared.
  const TNode* expect = db.Head();
  for (uint32_t k = 0; k < n; ++k) {
    FetchAhead(nodes, k, n);
    TNode* v = const_cast<TNode*>(StoredNode(nodes, k));
    if (v != expect || !LinksEqual(v, &p, end)) return false;
    if (v->m_byNextParent != 0) v->m_byNextParent = 0;
    expect = NextOf(v);
  }
  return expect == nullptr && end - p == static_cast<ptrdiff_t>(sizeof kTrailer) &&
         memcmp(p, kTrailer, sizeof kTrailer) == 0;
}

void SpfInputsForget(CLsdb& db) { db.m_bSpfInputsSet = false; }

void SpfInputsStore(CLsdb& db) {
  db.m_bSpfInputsSet = false;
  std::vector<uint8_t>& buf = db.m_vecSpfInputs;
  buf.resize(buf.capacity());  // within the capacity: no allocation
  CWriter first(buf.data(), buf.data() + buf.size());
  if (WriteSnapshot(db, first)) {
    buf.resize(static_cast<size_t>(first.At() - buf.data()));
    // A buffer per database, and there may be many: one less than half
    // used is given back.
    if (buf.capacity() / 2 > buf.size()) {
      try {
        std::vector<uint8_t> exact(buf.begin(), buf.end());
        buf.swap(exact);
      } catch (const std::bad_alloc&) {
        // the larger one serves as well
      }
    }
    db.m_bSpfInputsSet = true;
    return;
  }
  const size_t need = SnapshotSize(db);
  std::vector<uint8_t>().swap(buf);  // allocates nothing
  try {
    // An eighth more: a database growing one LSA at a time does not
    // reallocate at every run.
    buf.reserve(need + need / 8);
  } catch (const std::bad_alloc&) {
    return;
  }
  buf.resize(need);
  CWriter second(buf.data(), buf.data() + buf.size());
  if (WriteSnapshot(db, second)) db.m_bSpfInputsSet = true;
}
