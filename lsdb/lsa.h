// The LSA record: tree item and advertisement, and its two wire encodings.
// Its shortest-path state lives in the database, at the record's slot.
//
// Invariants: m_wLinkNum <= m_wLinkCap, and m_wLinkCap is the real size of
// m_pLinks; bit 0 of m_wFlags is set exactly while the LSA is in an age bin,
// and only an LSA made with `new` (in a slab slot) goes into one.
// Thread safety: the work thread changes LSAs; every change of an LSA that
// is in the database (age, bin, links, header fields) is made while the
// database lock is held, so readers under that lock see whole states.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "lsdb/lsa_link.h"
#include "lsdb/lsa_slab.h"
#include "lsdb/name.h"
#include "lsdb/spf_vertex.h"

class ILsaOwner;
class CNbrList;

constexpr uint16_t kMaxAge = 3600;
constexpr uint32_t kSeqMax = 0xFFFFFFFFu;  // sequence numbers never wrap past it
constexpr uint16_t kRefLimit = 60000;
constexpr uint16_t kMaxWireLinks = 1600;

// m_wFlags bits.
constexpr uint16_t kLsaInBin = 0x1;
constexpr uint16_t kLsaSelfOrig = 0x2;

// LSALink.byState values.
constexpr uint8_t kLinkNormal = 0;
constexpr uint8_t kLinkProxy = 1;
constexpr uint8_t kLinkWithdrawn = 255;



// The name is interned (lsdb/name_table.h), shared with the links that
// name this LSA; its first 16 bytes are kept inline, so that lookups and
// descents read only the item for names of up to 15 characters, and for
// longer ones wherever the first 16 bytes differ.
class CAVLitem {
 protected:
  // Keeps the first 37 bytes of name. When memory for it runs out the item
  // is left without a name (Named() false, Name() empty) and the database
  // refuses it.
  explicit CAVLitem(const char* name);

 public:
  // The name's interned text, zero to the end of the word that ends it.
  const char* Name() const { return NameText(m_dwNameId); }
  uint32_t NameId() const { return m_dwNameId; }
  bool Named() const { return m_dwNameId != kNoNameId; }
  // The length of the name, or with `base` of its part before the first
  // '#', where that ends within the inline bytes; else kNotInline.
  static constexpr size_t kNotInline = ~size_t{0};
  size_t InlineKeyLength(bool base) const {
    if constexpr (std::endian::native == std::endian::little) {
      for (int k = 0; k < 2; ++k) {
        uint64_t z = ZeroBytes(m_qwHead[k]);
        if (base) z |= ZeroBytes(m_qwHead[k] ^ 0x2323232323232323ull);  // '#'
        if (z != 0) return 8 * k + static_cast<size_t>(std::countr_zero(z)) / 8;
      }
    }
    return kNotInline;
  }
  // The length of Name(), at most 37; from the inline bytes where the name
  // ends within them.
  size_t NameLength() const {
    const size_t inlined = InlineKeyLength(false);
    return inlined != kNotInline ? inlined : FieldLen(Name(), false);
  }

  // What a descent reads, side by side: it touches one cache line of a
  // node more often than two. Where there is no right child, the right
  // link holds the next item in name order with bit 0 set (1 alone after
  // the last), so that walks in name order need no list of their own.
  CAVLitem* m_pAvlRightOrNext = Thread(nullptr);
  CAVLitem* m_pAvlLeft = nullptr;  // lesser names

  static CAVLitem* Thread(const CAVLitem* next) {
    return reinterpret_cast<CAVLitem*>(reinterpret_cast<uintptr_t>(next) | 1u);
  }
  static bool IsThread(const CAVLitem* right) { return (reinterpret_cast<uintptr_t>(right) & 1u) != 0; }
  // A link's node, or null where it holds none.
  static CAVLitem* Child(CAVLitem* link) { return IsThread(link) ? nullptr : link; }
  CAVLitem* Left() const { return m_pAvlLeft; }
  CAVLitem* Right() const { return Child(m_pAvlRightOrNext); }
  // The next item in name order, or null after the last (and for an item
  // in no database).
  CAVLitem* Next() const {
    CAVLitem* n = m_pAvlRightOrNext;
    if (IsThread(n)) return reinterpret_cast<CAVLitem*>(reinterpret_cast<uintptr_t>(n) & ~uintptr_t{1});
    while (n->m_pAvlLeft != nullptr) n = n->m_pAvlLeft;
    return n;
  }

  uint64_t m_qwHead[2] = {};        // NameWord of Name() and of Name() + 8

  // NameFieldCmp(Name(), other->Name()), from the inline bytes where they
  // differ or hold the terminator.
  int CompareName(const CAVLitem* other) const {
    for (int k = 0; k < 2; ++k) {
      if (m_qwHead[k] != other->m_qwHead[k]) return NameWordCmp(m_qwHead[k], other->m_qwHead[k]);
      if (ZeroBytes(m_qwHead[k]) != 0) return 0;  // both end within them
    }
    return NameFieldCmp(Name(), other->Name());
  }
  // NameCmp(key, Name()), where keyWords are StringWords(key).
  int CompareKey(const char* key, const TNameWords& keyWords) const {
    for (int k = 0; k < 2; ++k) {
      if (keyWords.w[k] != m_qwHead[k]) return NameWordCmp(keyWords.w[k], m_qwHead[k]);
      if (ZeroBytes(keyWords.w[k]) != 0) return 0;
    }
    return NameCmp(key, Name());
  }
  // Whether the inline bytes hold the whole name.
  bool ShortName() const { return (ZeroBytes(m_qwHead[0]) | ZeroBytes(m_qwHead[1])) != 0; }
  // The name's field: buf filled from the inline bytes for a short name,
  // else the entry.
  const char* NameField(char (&buf)[kNameField]) const {
    if (!ShortName()) return Name();
    memcpy(buf, m_qwHead, 16);
    memset(buf + 16, 0, kNameField - 16);
    return buf;
  }

  CAVLitem(const CAVLitem&) = delete;
  CAVLitem& operator=(const CAVLitem&) = delete;

 protected:
  // Not virtual: LSAs are destroyed as TNodes, and a pointer saved in
  // every record is a cache line's worth on every seventh one.
  ~CAVLitem();

 private:
  uint32_t m_dwNameId = kEmptyNameId;  // kNoNameId: nameless

 public:
  // In the id's word (TNode's size depends on it).
  uint16_t m_wRefCount = 0;
  int8_t m_chBalance = 0;  // height(right) - height(left)
};

class CLSA : public CAVLitem {
 protected:
  // A proxy LSA named `name` (no links yet).
  CLSA(const char* name, uint8_t byProxy);
  // The own LSA, built from the owner's neighbour table.
  explicit CLSA(ILsaOwner* owner);
  // A received version-2 LSA; `len` bytes are readable at `wire`.
  CLSA(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy);

 public:
  // Reads the fixed header; returns the received header's length (12 +
  // name + 1), or 0 when `len` does not hold a terminated name.
  uint16_t DecodeHeader(const uint8_t* wire, uint32_t len);
  // The encoded header's length: 12 + Name() + its terminator.
  uint16_t HeadLen() const { return static_cast<uint16_t>(13 + NameLength()); }
  // Replaces header and links with a received instance. 0, or 1 when the
  // link array could not be resized (then the LSA keeps no links). Sets
  // *linksChanged when given: whether the links now differ in count, cost,
  // state or name from those before (a refresh leaves them as they were).
  int Decode(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy,
             bool* linksChanged = nullptr);

  uint16_t CurrentAge() const;
  // 1: the received header (version-2 layout) is newer, -1 older, 0 same.
  int Compare(const uint8_t* header) const;
  int CompareSeq(const uint8_t* header) const;

  // The true encoded length, which m_wLength cannot hold past 65535.
  uint32_t WireLength() const;
  // Grows the link array to `cap` entries; false on allocation failure.
  bool GrowLinks(uint16_t cap);
  // Lets the names of the unused entries (m_wLinkNum on) go.
  void ReleaseUnusedLinks();

  // The bin's next and previous LSAs (null at its ends).
  inline CLSA* BinNext() const;
  inline CLSA* BinPrev() const;

  // Ordered for size: the pointer starts at the tree item's last word, the
  // narrower fields follow without padding and leave TNode's slot number
  // room in the last word, so that a TNode takes 80 bytes.
  LSALink* m_pLinks = nullptr;
  // The bin's neighbours by slot number (lsdb/lsa_slab.h), kNoLsaSlot at
  // its ends: half the size of pointers.
  uint32_t m_dwBinNext = kNoLsaSlot;
  uint32_t m_dwBinPrev = kNoLsaSlot;
  uint32_t m_dwSeq = 0;
  uint16_t m_wAge = 0;
  uint16_t m_wLength = 0;
  uint16_t m_wLinkNum = 0;
  uint16_t m_wChecksum = 0;
  uint16_t m_wLinkCap = 0;
  uint16_t m_wBin = 0;
  uint16_t m_wFlags = 0;
  uint8_t m_byProxy = 0;

  // Every CLSA is a TNode: `delete` destroys it as one. The destructor is
  // public only because some compilers check its access at a `delete` that
  // never calls it; the constructors keep other kinds from being made.
  inline void operator delete(CLSA* lsa, std::destroying_delete_t);
  ~CLSA();
};

// The only kind of object the database holds, and the one every LSA is
// made and destroyed as.
class TNode final : public CLSA {
 public:
  TNode(const char* name, uint8_t byProxy);
  explicit TNode(ILsaOwner* owner);
  TNode(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy);

  // Made in a slot of the record slab (lsdb/lsa_slab.h), not on the heap:
  // no heap header per record. Both forms give null when no slot can be
  // had, and nothing throws.
  static void* operator new(std::size_t bytes) noexcept { return LsaSlotAlloc(bytes); }
  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return LsaSlotAlloc(bytes); }
  static void operator delete(void* p) noexcept { LsaSlotFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { LsaSlotFree(p); }

  // Index of this LSA's shortest-path vertex in its database (kNoSlot: none
  // yet). Given and taken only by CalcSPF; the database checks it against
  // its own slot table before use, so a stale one reads as no vertex.
  uint32_t m_dwSpfSlot = kNoSlot;
};

inline void CLSA::operator delete(CLSA* lsa, std::destroying_delete_t) {
  TNode* node = static_cast<TNode*>(lsa);
  node->~TNode();
  LsaSlotFree(node);
}

inline CLSA* CLSA::BinNext() const { return static_cast<TNode*>(LsaSlotAt(m_dwBinNext)); }
inline CLSA* CLSA::BinPrev() const { return static_cast<TNode*>(LsaSlotAt(m_dwBinPrev)); }

// Slots are as large as a TNode. Where derived fields may fill a base's
// tail padding (GCC, Clang, MinGW), they do, and a TNode takes 80 bytes.
#if !defined(_MSC_VER)
static_assert(sizeof(TNode) <= 80, "a TNode outgrew its 80 bytes");
#endif

// A received LSA held at MaxAge after it was flushed: kept only so that
// older copies still in flight are seen to be older. Shortest paths pass it
// by. Self-originated LSAs (the withdrawn own LSA, proxy LSAs, which live at
// MaxAge) are not flush markers.
inline bool IsFlushMarker(const CLSA* lsa) {
  return lsa->m_wAge >= kMaxAge && (lsa->m_wFlags & kLsaSelfOrig) == 0;
}

// Reference counting. LsaAddRef refuses at 60000 (prints "LSA's Resf
// OverFlow...", counts a failure) and returns false; LsaRelease drops one
// reference and destroys the LSA when none is left.
bool LsaAddRef(CLSA* lsa);
void LsaRelease(CLSA* lsa);

// Module-wide: highest reference count reached, references refused.
extern std::atomic<uint16_t> g_wMaxLsaRef;
extern std::atomic<uint32_t> g_dwRefFailures;

// Encoders; each returns the bytes written at `out`.
uint32_t PacketLSAHead(uint8_t* out, const CLSA* lsa);
uint32_t PacketLSALinks(uint8_t* out, const CLSA* lsa, uint16_t count);
// Bytes PacketLSAV1 will write for `lsa` (53 + 50 per distinct base name).
// Where both are needed, one CV1Encoding (lsdb/lsa_v1.h) indexes the links
// once for both.
uint32_t LsaV1Length(const CLSA* lsa);
uint32_t PacketLSAV1(uint8_t* out, const CLSA* lsa, const ILsaOwner* owner);
