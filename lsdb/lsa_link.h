// A link of an LSA: cost, role, state and the linked name, held as a
// reference to its interned entry (lsdb/name_table.h), so a link takes 8
// bytes and links naming the same node share one copy of the name.
//
// Copies share the name; a link let go drops its reference. Setting a
// name can fail when memory runs out: the link then keeps the name it had.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "lsdb/name_table.h"

struct LSALink {
  uint8_t byCost = 0;
  uint8_t byRole = 0;   // 0 parent (server), 1 sub-router (client), 2 unknown
  uint8_t byState = 0;  // kLinkNormal, kLinkProxy or kLinkWithdrawn

  LSALink() = default;
  LSALink(uint8_t cost, uint8_t role, uint8_t state) : byCost(cost), byRole(role), byState(state) {}
  LSALink(const LSALink& o) : byCost(o.byCost), byRole(o.byRole), byState(o.byState), m_dwName(o.m_dwName) {
    NameAddRef(m_dwName);
  }
  LSALink(LSALink&& o) noexcept
      : byCost(o.byCost), byRole(o.byRole), byState(o.byState), m_dwName(std::exchange(o.m_dwName, kEmptyNameId)) {}
  LSALink& operator=(const LSALink& o) {
    NameAddRef(o.m_dwName);  // first: o may be this very link
    NameRelease(m_dwName);
    byCost = o.byCost;
    byRole = o.byRole;
    byState = o.byState;
    m_dwName = o.m_dwName;
    return *this;
  }
  LSALink& operator=(LSALink&& o) noexcept {
    if (this != &o) {
      NameRelease(m_dwName);
      byCost = o.byCost;
      byRole = o.byRole;
      byState = o.byState;
      m_dwName = std::exchange(o.m_dwName, kEmptyNameId);
    }
    return *this;
  }
  ~LSALink() { NameRelease(m_dwName); }

  // The linked name's interned text, zero to the end of the word that
  // ends it; valid while the link keeps it.
  const char* Name() const { return NameText(m_dwName); }
  // Equal for equal names (both held).
  uint32_t NameId() const { return m_dwName; }
  // The first 37 bytes of `name`. False, the name as it was, when out of memory.
  bool SetName(const char* name) {
    uint32_t id = kEmptyNameId;
    if (!InternName(name, &id)) return false;
    NameRelease(m_dwName);
    m_dwName = id;
    return true;
  }
  // Lets the name go: the link names nothing.
  void ClearName() { NameRelease(std::exchange(m_dwName, kEmptyNameId)); }

 private:
  uint32_t m_dwName = kEmptyNameId;
};
static_assert(sizeof(LSALink) == 8, "LSALink is 8 bytes");

// Link arrays, made without the count that new[] keeps in front of objects
// with destructors: an array of n links takes 8 n bytes of heap.
// Null when out of memory.
inline LSALink* NewLinks(uint16_t n) {
  void* mem = ::operator new[](n * sizeof(LSALink), std::nothrow);
  if (mem == nullptr) return nullptr;
  LSALink* links = static_cast<LSALink*>(mem);
  for (uint16_t i = 0; i < n; ++i) new (links + i) LSALink;
  return links;
}

// REQUIRES: links came from NewLinks(n), or is null.
inline void DeleteLinks(LSALink* links, uint16_t n) {
  if (links == nullptr) return;
  for (uint16_t i = 0; i < n; ++i) links[i].~LSALink();
  ::operator delete[](links);
}
