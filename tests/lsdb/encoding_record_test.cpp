// Both wire encodings of random LSAs against a digest recorded from the
// encoders before links held interned names: the in-memory layout may
// change, the bytes on the wire may not.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsa_v1.h"
#include "support.h"

using namespace lsdbtest;

namespace {

// Names of 0..40 bytes from a small alphabet with '#', so that links share
// names and base names, and some are cut at 37 or 32 bytes.
std::string RandomName(std::mt19937& rng) {
  static const char kAlphabet[] = "ab#\x01\xFFz9";
  const size_t len = rng() % 6 == 0 ? 30 + rng() % 11 : rng() % 8;
  std::string s;
  for (size_t i = 0; i < len; ++i) s += kAlphabet[rng() % (sizeof kAlphabet - 1)];
  return s;
}

uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

TEST(EncodingRecord, RandomLsasEncodeAsRecorded) {
  AgeWheelReset();
  std::mt19937 rng(2026);
  std::vector<std::string> pool;
  for (int i = 0; i < 40; ++i) pool.push_back(RandomName(rng));
  CNbrList nbrs;
  for (int i = 0; i < 12; ++i) nbrs.Append(NewNbr(pool[rng() % pool.size()], static_cast<uint8_t>(i % 3)));
  FakeOwner owner;
  owner.nbrs = &nbrs;
  owner.flags[3] = 0x5A;

  uint64_t h = 0xCBF29CE484222325ull;
  for (int n = 0; n < 3000; ++n) {
    std::vector<WireLink> links(rng() % 14);
    for (WireLink& l : links) {
      l.cost = static_cast<uint8_t>(rng());
      l.role = static_cast<uint8_t>(rng() % 4);
      const uint32_t s = rng() % 8;
      l.state = s < 5 ? kLinkNormal : s < 7 ? kLinkProxy : kLinkWithdrawn;
      l.name = rng() % 4 == 0 ? RandomName(rng) : pool[rng() % pool.size()];
    }
    const uint16_t age = static_cast<uint16_t>(rng() % 4 == 0 ? 3600 + rng() % 3 : rng() % 3600);
    auto wire = WireLsa(RandomName(rng), links, age, static_cast<uint32_t>(rng()), static_cast<uint16_t>(rng()));
    // Some arrive cut short.
    const size_t len = rng() % 5 == 0 ? rng() % (wire.size() + 1) : wire.size();
    std::unique_ptr<TNode> lsa(FromWire(wire, rng() % 2 == 0 ? &owner : nullptr, len == 0 ? 1 : len));
    lsa->m_byProxy = static_cast<uint8_t>(rng() % 3 == 0);
    if (rng() % 3 == 0) {
      // A second instance decoded into the same record.
      auto next = WireLsa("x", links, age, 7, 9);
      lsa->Decode(&owner, next.data(), static_cast<uint32_t>(next.size()), 0);
    }

    std::vector<uint8_t> v2(lsa->WireLength() + 64, 0xEE);
    uint32_t w = PacketLSAHead(v2.data(), lsa.get());
    w += PacketLSALinks(v2.data() + w, lsa.get(), static_cast<uint16_t>(rng() % 16));
    h = Fnv(h, v2.data(), w);
    std::vector<uint8_t> v1(LsaV1Length(lsa.get()) + 64, 0xEE);
    const uint32_t w1 = PacketLSAV1(v1.data(), lsa.get(), rng() % 2 == 0 ? &owner : nullptr);
    ASSERT_EQ(w1, LsaV1Length(lsa.get()));
    h = Fnv(h, v1.data(), w1);
    h = Fnv(h, reinterpret_cast<const uint8_t*>(&w), sizeof w);
  }
  while (CNbr* r = nbrs.PopFront()) delete r;
  EXPECT_EQ(h, 0x8bad85bd563a69ecull) << std::hex << h;
}
