// The version-1 encoding of an LSA: a 53-byte head, then one 50-byte record
// per distinct base name among its links (the first link of each base
// name), carrying the number of neighbours with that base name.
//
// Sizing and writing share one index of the links by base name, built once
// with a hash of the names, so an encoding takes time linear in links plus
// neighbours. When no memory can be had for the index, the same answers
// come from scanning (quadratic, as a last resort).
// Thread safety: the caller holds the LSA and the neighbour table still.
#pragma once

#include <cstddef>
#include <cstdint>

class CLSA;
class ILsaOwner;

class CV1Encoding {
 public:
  // owner: neighbour table and group flags; null: no counts, no flags.
  CV1Encoding(const CLSA* lsa, const ILsaOwner* owner);
  ~CV1Encoding();
  CV1Encoding(const CV1Encoding&) = delete;
  CV1Encoding& operator=(const CV1Encoding&) = delete;

  // Bytes Write puts at out.
  uint32_t Length() const;
  uint32_t Write(uint8_t* out) const;

 private:
  static constexpr uint32_t kInline = 128;  // enough for 32 links
  static constexpr uint32_t kNotFirst = 0xFFFFFFFFu;

  bool BuildIndex();
  // The first link with that base name, or -1.
  int32_t FindBase(const char* name, size_t len) const;
  bool IsFirst(uint16_t i) const;
  // Neighbours whose base name is link i's.
  uint32_t Matches(uint16_t i) const;

  const CLSA* m_pLsa;
  const ILsaOwner* m_pOwner;
  uint32_t m_dwRecords = 0;
  // The index: m_pSlots[m_dwMask + 1] hash slots (1 + a first link's
  // index, 0 empty), then m_pCounts[link count] (kNotFirst, or for a first
  // link its neighbour count). Null: scan instead.
  uint32_t* m_pSlots = nullptr;
  uint32_t* m_pCounts = nullptr;
  uint32_t m_dwMask = 0;
  uint32_t* m_pHeap = nullptr;
  uint32_t m_aInline[kInline];
};
