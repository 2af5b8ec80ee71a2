// The database's LSAs by name in an open-addressing hash table, for exact
// lookups in a probe or two instead of a descent of the tree (whose nodes
// lie scattered in memory). The tree stays the authority: a table that
// cannot grow switches itself off, and lookups descend the tree again.
//
// Thread safety: none of its own; the database calls it under its lock.
#pragma once

#include <cstdint>

class TNode;

class CNameIndex {
 public:
  CNameIndex() = default;
  ~CNameIndex();
  CNameIndex(const CNameIndex&) = delete;
  CNameIndex& operator=(const CNameIndex&) = delete;

  // Whether Find may be asked: every LSA added since the last Clear is in.
  bool On() const { return m_bOn; }
  // After the tree took `lsa` (a name not yet in); `count` LSAs are in now.
  void Add(TNode* lsa, uint32_t count);
  // After the tree let `lsa` go.
  void Remove(const TNode* lsa);
  // The LSA named `name`, or null. REQUIRES: On().
  TNode* Find(const char* name) const;
  // Empties the table and switches it on again.
  void Clear();

 private:
  bool Grow(uint32_t count);
  void Off();

  TNode** m_pSlots = nullptr;  // null or an LSA; linear probing
  uint32_t m_dwMask = 0;       // slots - 1, slots a power of two
  bool m_bOn = true;
};
