// The fuzzer's seed corpus holds valid packets: every seed passes the
// header rules and its check, so the fuzzer starts from the accepting paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lsdb/wire.h"
#include "ospf/packet_read.h"

namespace {

namespace fs = std::filesystem;

// Picks the body check by packet type. A DDPACK gets only the count limit, with no look at its
// body, and LSR and LSACK share the default branch because both carry plain name entries.
int Check(uint8_t type, const uint8_t* body, uint32_t len, uint32_t count, uint8_t version) {
  char out[kCheckNameBuf] = {};
  switch (type) {
    case PKT_DDP: return CheckDDP(body, len, count, version, out);
    case PKT_LSU: return CheckLSU(body, len, count, version, out);
    case PKT_DDPACK: return count <= kMaxCount ? 0 : -1;
    default: return CheckLSR(body, len, count, version, out);
  }
}

TEST(SeedCorpus, EverySeedIsAccepted) {
  const fs::path dir = fs::path(OSPF_SOURCE_DIR) / "fuzz" / "corpus" / "packets";
  ASSERT_TRUE(fs::is_directory(dir));
  int packets = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    ASSERT_FALSE(b.empty()) << name;
    // Whole packets start with their version, 1 or 2, so a set top bit can mark a body-only seed
    // without ambiguity.
    if ((b[0] & 0x80) != 0) {
      // Body mode: selector, 16-bit count, body.
      static const uint8_t kTypes[] = {PKT_DDP, PKT_LSR, PKT_LSU, PKT_LSACK};
      ASSERT_GE(b.size(), 3u) << name;
      // Bits 0 and 1 of the selector index kTypes and bit 2 chooses the version. For example, 0x85
      // means an LSR body of version 1, and 0x82 an LSU body of version 2.
      uint8_t version = (b[0] & 4) != 0 ? 1 : 2;
      EXPECT_EQ(Check(kTypes[b[0] & 3], b.data() + 3, static_cast<uint32_t>(b.size() - 3),
                      Get16(b.data() + 1), version),
                0)
          << name;
      continue;
    }
    PacketView v;
    ASSERT_TRUE(ReadPacketHeader(b.data(), static_cast<uint32_t>(b.size()), &v)) << name;
    // The file name must begin with the version that the header reader found.
    EXPECT_EQ(name.substr(0, 2), v.version == 1 ? "v1" : "v2");
    EXPECT_EQ(Check(v.type, v.body, v.bodyLen, v.count, v.version), 0) << name;
    ++packets;
  }
  // Body-only seeds leave the loop early and are not counted here. The exact number also makes the
  // test fail on an empty directory.
  EXPECT_EQ(packets, 10);  // five types, two versions
}

}  // namespace
