// Shared helpers of the database tests: a fake owner, a wire builder for
// version-2 LSAs and a node that reports its destruction.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lsdb/age_wheel.h"
#include "lsdb/lsa.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/name_table.h"
#include "lsdb/wire.h"
#include "lsdb/nbr.h"

namespace lsdbtest {

struct ProxyCall {
  std::string lsa;
  uint16_t index;
  uint16_t linkNumAtCall;
  uint8_t state;
};

class FakeOwner : public ILsaOwner {
 public:
  const char* OwnName() const override { return own.c_str(); }
  CNbrList* Neighbours() const override { return nbrs; }
  void MaintainProxyLink(CLSA* lsa, uint16_t i) override {
    calls.push_back({lsa->Name(), i, lsa->m_wLinkNum, lsa->m_pLinks[i].byState});
  }
  bool FullGroupSupport() const override { return groups; }
  void GroupFlagsV1(uint8_t out[10]) const override { memcpy(out, flags, 10); }
  void LogNotice(const char* function, int32_t code, const char*) const override {
    notices.push_back(std::string(function) + ":" + std::to_string(code));
  }

  std::string own = "me#1";
  CNbrList* nbrs = nullptr;
  bool groups = false;
  uint8_t flags[10] = {};
  std::vector<ProxyCall> calls;
  mutable std::vector<std::string> notices;
};

struct WireLink {
  uint8_t cost, role, state;
  std::string name;
};

// A version-2 LSA as a peer would send it (length field computed).
inline std::vector<uint8_t> WireLsa(const std::string& name, const std::vector<WireLink>& links,
                                    uint16_t age = 0, uint32_t seq = 1, uint16_t sum = 7) {
  std::vector<uint8_t> w(12);
  Put16(&w[0], age);
  Put32(&w[4], seq);
  Put16(&w[8], static_cast<uint16_t>(links.size()));
  Put16(&w[10], sum);
  w.insert(w.end(), name.begin(), name.end());
  w.push_back(0);
  for (const WireLink& l : links) {
    w.push_back(l.cost);
    w.push_back(l.role);
    w.push_back(l.state);
    w.insert(w.end(), l.name.begin(), l.name.end());
    w.push_back(0);
  }
  Put16(&w[2], static_cast<uint16_t>(w.size()));
  return w;
}

// Decodes through an exactly sized heap copy, so that a read past `len`
// is caught by AddressSanitizer.
inline TNode* FromWire(const std::vector<uint8_t>& w, ILsaOwner* owner = nullptr, size_t len = 0) {
  if (len == 0) len = w.size();
  std::vector<uint8_t> exact(w.begin(), w.begin() + static_cast<long>(len));
  return new TNode(owner, exact.data(), static_cast<uint32_t>(exact.size()), 0);
}

// Counts the destructions of the LSAs it makes. Each gets a spare link
// entry (past its link count, where nothing reads it) naming a name of the
// counter's own, which the LSA's destruction lets go: the name's references
// tell how many of them are alive.
class DestroyCounter {
 public:
  DestroyCounter() {
    char probe[kNameField];
    snprintf(probe, sizeof probe, "destroy-probe-%p", static_cast<void*>(this));
    InternName(probe, &m_dwProbe);
  }
  ~DestroyCounter() { NameRelease(m_dwProbe); }
  DestroyCounter(const DestroyCounter&) = delete;
  DestroyCounter& operator=(const DestroyCounter&) = delete;

  TNode* New(const char* name) {
    auto* lsa = new TNode(name, 0);
    if (lsa->GrowLinks(1) && lsa->m_pLinks[0].SetName(NameText(m_dwProbe))) ++m_nMade;
    return lsa;
  }
  int Count() const {
    return m_nMade - static_cast<int>(NameEntry(m_dwProbe).m_dwRefs.load() - 1);
  }

 private:
  uint32_t m_dwProbe = kNoNameId;
  int m_nMade = 0;
};

inline CNbr* NewNbr(const std::string& name, uint8_t flag = 0, uint8_t type = 0) {
  CNbr* n = new CNbr;
  CopyName(n->m_szNbrName, name.c_str());
  n->m_byFlag = flag;
  n->m_byType = type;
  return n;
}

}  // namespace lsdbtest
