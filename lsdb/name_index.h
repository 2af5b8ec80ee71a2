// The database's LSAs in an open-addressing hash table, for lookups in a
// probe or two instead of a descent of the tree (whose nodes lie scattered
// in memory). Keyed either by whole name (every LSA) or by base name (the
// first LSA in name order of each application: names with a '#'). The tree
// stays the authority: a table that cannot grow switches itself off, and
// lookups descend the tree again.
//
// Thread safety: none of its own; the database calls it under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

class TNode;

class CNameIndex {
 public:
  enum Keys : uint8_t { kWholeNames, kBaseNames };

  explicit CNameIndex(Keys keys) : m_eKeys(keys) {}
  ~CNameIndex();
  CNameIndex(const CNameIndex&) = delete;
  CNameIndex& operator=(const CNameIndex&) = delete;

  // Whether Find may be asked: every LSA added since the last Clear is in.
  bool On() const { return m_bOn; }
  // `lsa`, whose key is not yet in (by base names: it has one).
  void Add(TNode* lsa);
  // `lsa`, if it is in.
  void Remove(const TNode* lsa);
  // Puts `now`, of the same key, where `old` was (if it was in).
  void Replace(const TNode* old, TNode* now);
  // The LSA whose key is the `len` bytes at `key` (no NUL among them), or
  // null. REQUIRES: On().
  TNode* Find(const char* key, size_t len) const;
  // Empties the table and switches it on again.
  void Clear();

 private:
  bool Grow();
  void Off();
  uint32_t Home(const TNode* lsa) const;

  TNode** m_pSlots = nullptr;  // null or an LSA; linear probing
  uint32_t m_dwMask = 0;       // slots - 1, slots a power of two
  uint32_t m_dwNum = 0;        // LSAs in
  Keys m_eKeys;
  bool m_bOn = true;
};
