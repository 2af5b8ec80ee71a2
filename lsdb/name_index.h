// The database's LSAs in an open-addressing hash table, for lookups in a
// probe or two instead of a descent of the tree (whose nodes lie scattered
// in memory). Keyed either by whole name (every LSA) or by base name (the
// first LSA in name order of each application: names with a '#'). The tree
// stays the authority: a table that cannot grow, or cannot hold an LSA's
// address, switches itself off, and lookups descend the tree again.
//
// Each slot keeps the top bits of its key's hash beside the pointer, so
// that probes, growth and removal pass other entries without reading their
// LSAs, which are cache misses of their own.
//
// Thread safety: none of its own; the database calls it under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

class TNode;

class CNameIndex {
 public:
  enum Keys : uint8_t { kWholeNames, kBaseNames };
  // Hash bits kept per slot: slot numbers come from them alone while the
  // table has at most 2^kTagBits slots, and from the LSA's name beyond.
  static constexpr uint8_t kTagBits = 20;

  // `tagBits` (at most kTagBits) is narrower only in tests, so that a small
  // table outgrows its tags.
  explicit CNameIndex(Keys keys, uint8_t tagBits = kTagBits)
      : m_eKeys(keys), m_byTagBits(tagBits < 1 ? 1 : tagBits < kTagBits ? tagBits : kTagBits) {}
  ~CNameIndex();
  CNameIndex(const CNameIndex&) = delete;
  CNameIndex& operator=(const CNameIndex&) = delete;

  // Whether Find may be asked: every LSA added since the last Clear is in.
  bool On() const { return m_bOn; }
  // The hash of lsa's key, which Add, Remove and Replace take. Asked for
  // before a descent of the tree, it has the key's first slot fetched
  // while the descent waits for its nodes.
  uint32_t Hash(const TNode* lsa) const;
  // `lsa`, whose key (of hash h) is not yet in (by base names: it has one).
  void Add(TNode* lsa, uint32_t h);
  // `lsa`, if it is in.
  void Remove(const TNode* lsa, uint32_t h);
  // Puts `now`, of the same key, where `old` was (if it was in).
  void Replace(const TNode* old, TNode* now, uint32_t h);
  // The LSA whose key is the `len` bytes at `key` (no NUL among them), or
  // null. REQUIRES: On().
  TNode* Find(const char* key, size_t len) const;
  // Empties the table and switches it on again.
  void Clear();

 private:
  // 0, or an LSA's address (a multiple of 8 below 2^47) shifted right by
  // three, with the top m_byTagBits bits of its key's hash above it.
  using Slot = uint64_t;

  bool Grow();
  void Off();
  uint32_t KeyHashOf(const TNode* lsa) const;
  // The first slot probed for a key of hash h, or for the entry `s`.
  uint32_t HomeOfHash(uint32_t h) const { return h >> (32 - m_byBits); }
  uint32_t HomeOfSlot(Slot s) const;
  uint32_t TagOf(uint32_t h) const { return h >> (32 - m_byTagBits); }
  Slot MakeSlot(const TNode* lsa, uint32_t h) const;
  // The slot at which `lsa`, of key hash h, is, or m_dwMask + 1.
  uint32_t Locate(const TNode* lsa, uint32_t h) const;

  Slot* m_pSlots = nullptr;  // linear probing
  uint32_t m_dwMask = 0;     // slots - 1, slots a power of two
  uint32_t m_dwNum = 0;      // LSAs in
  uint8_t m_byBits = 0;      // log2 of slots
  Keys m_eKeys;
  uint8_t m_byTagBits;
  bool m_bOn = true;
};
