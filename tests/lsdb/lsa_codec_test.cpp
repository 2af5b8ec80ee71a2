// The LSA record's encodings and decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/support/alloc_fail.h"
#include "support.h"

using namespace lsdbtest;

namespace {

// Age bins and g_wAgeClock are state shared by the whole program, so the wheel is reset on both
// sides of each test. TearDown runs before the fixture's members are destroyed: a record that
// V1Fixture still holds in a bin is alive at that reset.
class LsaCodec : public ::testing::Test {
 protected:
  void SetUp() override { AgeWheelReset(); }
  void TearDown() override { AgeWheelReset(); }
};

// Encodes header and all links and returns the bytes.
std::vector<uint8_t> Encode(const CLSA* lsa) {
  // The 16 spare bytes let a small overrun show up as a wrong size instead of damaging the heap.
  // The result is cut to what the two encoders say they wrote, so comparing it with the wire form
  // checks their return values too.
  std::vector<uint8_t> out(lsa->WireLength() + 16, 0xEE);
  uint32_t n = PacketLSAHead(out.data(), lsa);
  n += PacketLSALinks(out.data() + n, lsa, lsa->m_wLinkNum);
  out.resize(n);
  return out;
}

// The rules a record must keep after any decode, failed ones included: the count stays within the
// capacity, there is no array exactly when the capacity is 0, and m_wLength holds the low 16 bits
// of the true length. A count left above the array would send the link encoder past its end.
void ExpectConsistent(const CLSA* lsa) {
  EXPECT_LE(lsa->m_wLinkNum, lsa->m_wLinkCap);
  EXPECT_EQ(lsa->m_pLinks == nullptr, lsa->m_wLinkCap == 0);
  EXPECT_EQ(lsa->m_wLength, static_cast<uint16_t>(lsa->WireLength()));
  EXPECT_EQ(Encode(lsa).size(), lsa->WireLength());
}

}  // namespace

TEST_F(LsaCodec, WorkedExampleEncodesTo28BytesAndRoundTrips) {
  FakeOwner owner;
  // The header takes 12 fixed bytes, the name and its NUL: 12 + 4 = 16. Each link takes 3 bytes,
  // its name and a NUL: 7 for "b#2" and 5 for "c". That makes 16 + 7 + 5 = 28.
  const auto wire = WireLsa("a#1", {{1, 0, 0, "b#2"}, {1, 1, 1, "c"}}, 0, 5, 9);
  ASSERT_EQ(wire.size(), 28u);
  std::unique_ptr<TNode> lsa(FromWire(wire, &owner));
  EXPECT_STREQ(lsa->Name(), "a#1");
  EXPECT_EQ(lsa->HeadLen(), 16);
  EXPECT_EQ(lsa->m_wLength, 28);
  EXPECT_EQ(lsa->m_wLinkNum, 2);
  EXPECT_EQ(lsa->m_wLinkCap, 2);
  EXPECT_EQ(lsa->m_wFlags, 0);
  EXPECT_EQ(Encode(lsa.get()), wire);
  // Proxy maintenance runs only for the link with a nonzero state, right
  // after that link is stored.
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].index, 1);
  // The count already covers the link being reported: index 1 is announced when the count is 2.
  EXPECT_EQ(owner.calls[0].linkNumAtCall, 2);
  EXPECT_EQ(owner.calls[0].state, 1);
}

TEST_F(LsaCodec, HeaderFieldsAndAgeCap) {
  struct Case {
    uint16_t wireAge;
    uint16_t storedAge;
  } cases[] = {{0, 0}, {100, 100}, {3600, 3600}, {3601, 3600}, {4000, 3600}, {0xFFFF, 3600}};
  for (const Case& c : cases) {
    std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", {}, c.wireAge, 0x01020304, 0xBEEF)));
    EXPECT_EQ(lsa->m_wAge, c.storedAge) << c.wireAge;
    EXPECT_EQ(lsa->m_dwSeq, 0x01020304u);
    EXPECT_EQ(lsa->m_wChecksum, 0xBEEF);
    EXPECT_EQ(lsa->m_pLinks, nullptr);
  }
}

TEST_F(LsaCodec, MaxAgeEncodesMaxAgeWhateverTheBin) {
  std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", {}, 3600)));
  // The record is in no bin here. Bin and clock are set to values that would disturb the result if
  // the encoder worked out an elapsed time for a record at its maximum age.
  lsa->m_wBin = 5;
  g_wAgeClock = 100;
  uint8_t out[32];
  PacketLSAHead(out, lsa.get());
  EXPECT_EQ(Get16(out), 3600);
  // An LSA in its bin encodes its current age.
  lsa->m_wAge = 10;
  // Linked while the clock reads 100, so moving the clock to 130 adds 30 to the stored age: 10 +
  // 30 = 40.
  AgeBinLink(lsa.get());
  g_wAgeClock = 130;
  PacketLSAHead(out, lsa.get());
  EXPECT_EQ(Get16(out), 40);
}

// Received bytes are untrusted: whatever the counts claim, nothing is read
// beyond the readable length and the record stays self-consistent.
TEST_F(LsaCodec, DecodersStayWithinTheReadableBytes) {
  // 19 header bytes and three links of 7 make 40. The third link starts at offset 33, so a cut to
  // 38 bytes loses the end of its name and leaves two whole links.
  const auto full = WireLsa("peer#1", {{1, 0, 0, "x#1"}, {1, 1, 0, "y#2"}, {1, 0, 0, "z#3"}});
  auto claimsMore = full;
  // The link count is the 16-bit field at offset 8; only the claim changes, the bytes behind it
  // stay the same.
  Put16(&claimsMore[8], 1600);
  auto unterminated = WireLsa("peer#1", {});
  unterminated.pop_back();  // the name's NUL
  struct Case {
    const char* what;
    std::vector<uint8_t> wire;
    size_t len;
    uint16_t links;
  } cases[] = {
      {"whole", full, full.size(), 3},
      {"cut inside the third link's name", full, full.size() - 2, 2},
      {"cut after the header", full, 19, 0},
      {"count claims 1600 links", claimsMore, claimsMore.size(), 3},
      {"name without terminator", unterminated, unterminated.size(), 0},
      {"shorter than the fixed header", full, 11, 0},
      {"fixed header only", full, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TNode> lsa(FromWire(c.wire, nullptr, c.len));
    EXPECT_EQ(lsa->m_wLinkNum, c.links);
    ExpectConsistent(lsa.get());

    std::unique_ptr<TNode> target(new TNode("peer#1", 0));
    // The cut cases keep their full bytes in c.wire, where reading past c.len would go unnoticed.
    // This copy ends at the readable length, so the address sanitizer can see such a read. The
    // same input thus goes through Decode on an existing record as well as through the wire
    // constructor.
    std::vector<uint8_t> exact(c.wire.begin(), c.wire.begin() + static_cast<long>(c.len));
    target->Decode(nullptr, exact.data(), static_cast<uint32_t>(exact.size()), 0);
    EXPECT_EQ(target->m_wLinkNum, c.links);
    ExpectConsistent(target.get());
  }
}

TEST_F(LsaCodec, OverlongNameLeavesNoCountWithoutArray) {
  const std::string longName(40, 'q');
  const auto wire = WireLsa(longName, {{1, 0, 0, "x#1"}, {1, 0, 0, "y#1"}});
  std::unique_ptr<TNode> lsa(FromWire(wire));
  // The wire claims two links, but a name longer than kNameMax makes the decoder drop them all.
  // The name is kept, cut to kNameMax.
  EXPECT_EQ(lsa->m_wLinkNum, 0);
  EXPECT_EQ(lsa->m_pLinks, nullptr);
  EXPECT_EQ(strlen(lsa->Name()), kNameMax);
  ExpectConsistent(lsa.get());
}

TEST_F(LsaCodec, DecodeReplacesContentsAndLeavesTheBin) {
  FakeOwner owner;
  std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", {{1, 0, 0, "old#1"}}, 5, 1)));
  std::unique_ptr<TNode> other(new TNode("o#1", 0));
  lsa->m_wFlags |= kLsaSelfOrig;
  // The order matters: the record linked last becomes the head, so taking lsa out must both move
  // the bin's head to other and clear other's back pointer.
  AgeBinLink(other.get());
  AgeBinLink(lsa.get());  // bin 0: lsa, other
  // Three links do not fit the capacity of 1 left by the first decode, so the array has to grow.
  // Only the middle link has a nonzero state and is reported to the owner.
  const auto fresh = WireLsa("n#1", {{1, 0, 0, "a#1"}, {2, 1, 255, "b#1"}, {1, 2, 0, "c"}}, 7, 2);
  EXPECT_EQ(lsa->Decode(&owner, fresh.data(), static_cast<uint32_t>(fresh.size()), 0), 0);
  EXPECT_EQ(lsa->m_wFlags & (kLsaInBin | kLsaSelfOrig), 0);
  EXPECT_EQ(AgeBinFirst(0), other.get());
  EXPECT_EQ(other->BinPrev(), nullptr);
  EXPECT_EQ(lsa->m_dwSeq, 2u);
  EXPECT_EQ(lsa->m_wAge, 7);
  AgeBinLink(lsa.get());  // as the receiver does after replacing it
  EXPECT_EQ(Encode(lsa.get()), fresh);
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].index, 1);
  EXPECT_EQ(owner.calls[0].state, 255);
}

// What a shortest-path run reads of the links (count, cost, state, name)
// is reported as changed; a refresh and a new role are not.
TEST_F(LsaCodec, DecodeTellsWhetherTheLinksChanged) {
  using Links = std::vector<WireLink>;
  const Links base = {{1, 0, 0, "a#1"}, {2, 1, 0, "b#1"}};
  struct Case {
    const char* title;
    Links links;
    bool changed;
  };
  // Links are compared by position, hence a mere swap counts as a change. The longer name starts
  // with the whole old name, which a comparison stopping at the old length would take for equal.
  const Case cases[] = {
      {"refresh", base, false},
      {"role", {{1, 1, 0, "a#1"}, {2, 0, 0, "b#1"}}, false},
      {"cost", {{1, 0, 0, "a#1"}, {3, 1, 0, "b#1"}}, true},
      {"state", {{1, 0, 2, "a#1"}, {2, 1, 0, "b#1"}}, true},
      {"name", {{1, 0, 0, "a#1"}, {2, 1, 0, "b#2"}}, true},
      {"longer name", {{1, 0, 0, "a#1"}, {2, 1, 0, "b#1x"}}, true},
      {"reordered", {{2, 1, 0, "b#1"}, {1, 0, 0, "a#1"}}, true},
      {"one fewer", {{1, 0, 0, "a#1"}}, true},
      {"none", {}, true},
      {"one more, array grows", {{1, 0, 0, "a#1"}, {2, 1, 0, "b#1"}, {1, 0, 0, "c#1"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    FakeOwner owner;
    std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", base, 0, 1)));
    const auto next = WireLsa("n#1", c.links, 0, 2);
    // Starts as the opposite of the expected answer, so Decode must write the flag in both cases,
    // not only when something changed.
    bool changed = !c.changed;
    EXPECT_EQ(lsa->Decode(&owner, next.data(), static_cast<uint32_t>(next.size()), 0, &changed), 0);
    EXPECT_EQ(changed, c.changed);
    // A change of role is not reported, yet it must still be stored.
    EXPECT_EQ(Encode(lsa.get()), next);
  }
  // Without links before and after, and to a header only.
  std::unique_ptr<TNode> bare(FromWire(WireLsa("n#1", {}, 0, 1)));
  const auto again = WireLsa("n#1", {}, 0, 2);
  bool changed = true;
  bare->Decode(nullptr, again.data(), static_cast<uint32_t>(again.size()), 0, &changed);
  EXPECT_FALSE(changed);
  std::unique_ptr<TNode> full(FromWire(WireLsa("n#1", base, 0, 1)));
  const uint8_t unterminated[14] = {0, 0, 0, 14, 0, 0, 0, 2, 0, 2, 0, 7, 'n', '#'};
  changed = false;
  // The name has no NUL within the 14 bytes, so Decode returns 1. The record loses its two links
  // all the same, and that counts as a change.
  EXPECT_EQ(full->Decode(nullptr, unterminated, sizeof unterminated, 0, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(full->m_wLinkNum, 0);
}

// A resize that fails must not leave the wire's link count above the
// array: the count drops to 0 and the capacity stays the real one.
TEST_F(LsaCodec, FailedDecodeResizeKeepsCountWithinTheArray) {
  FakeOwner owner;
  std::unique_ptr<TNode> lsa(FromWire(WireLsa("n#1", {{1, 0, 0, "a#1"}})));
  ASSERT_EQ(lsa->m_wLinkCap, 1);
  const auto bigger = WireLsa("n#1", {{1, 0, 0, "a#1"}, {1, 0, 0, "b#1"}, {1, 0, 0, "c#1"}});
  int rc;
  {
    // The wire bytes are built before the guard, so the one refused allocation is the larger link
    // array. The guard ends with this block, before the checks and the second decode need the
    // heap.
    alloc_fail::Guard fail;
    rc = lsa->Decode(&owner, bigger.data(), static_cast<uint32_t>(bigger.size()), 0);
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(lsa->m_wLinkNum, 0);
  EXPECT_EQ(lsa->m_wLinkCap, 1);
  // With the links gone the stored length must shrink to the header alone, or it would disagree
  // with what the encoder writes.
  EXPECT_EQ(lsa->m_wLength, lsa->HeadLen());
  EXPECT_EQ(lsa->m_dwSeq, 1u);
  ExpectConsistent(lsa.get());
  EXPECT_EQ(owner.notices.size(), 1u);
  // The next instance decodes normally.
  EXPECT_EQ(lsa->Decode(&owner, bigger.data(), static_cast<uint32_t>(bigger.size()), 0), 0);
  EXPECT_EQ(lsa->m_wLinkNum, 3);
  ExpectConsistent(lsa.get());
}

TEST_F(LsaCodec, FailedAllocationInWireConstructorGivesHeaderOnly) {
  const auto wire = WireLsa("n#1", {{1, 0, 0, "a#1"}, {1, 0, 0, "b#1"}});
  std::unique_ptr<TNode> lsa;
  {
    // This relies on no other record being alive: the slab then holds no chunk, and the new record
    // needs one from the heap. With a free slot at hand the record would take no allocation, and
    // the guard would let the link array through.
    alloc_fail::Guard fail(1);  // the TNode itself, then its link array
    lsa.reset(new TNode(nullptr, wire.data(), static_cast<uint32_t>(wire.size()), 0));
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(lsa->m_wLinkNum, 0);
  ExpectConsistent(lsa.get());
}

TEST_F(LsaCodec, ProxyConstructor) {
  TNode lsa("px#3", 1);
  EXPECT_EQ(lsa.HeadLen(), 13 + 4);
  EXPECT_EQ(lsa.m_wFlags, kLsaSelfOrig);
  EXPECT_EQ(lsa.m_byProxy, 1);
  EXPECT_EQ(lsa.m_wLinkNum, 0);
  EXPECT_EQ(lsa.m_wLinkCap, 0);
  EXPECT_EQ(lsa.m_dwSpfSlot, kNoSlot);
  ASSERT_TRUE(lsa.GrowLinks(5));
  EXPECT_EQ(lsa.m_wLinkCap, 5);
}

// The header length comes from the name's length: from the inline bytes
// when the name ends within them, from the name entry beyond, cut at 37.
TEST_F(LsaCodec, HeadLenFollowsTheNameAcrossTheInlineBytes) {
  // The lengths lie on both sides of 8, 16 and kNameMax, where the way of finding the name's end
  // could go wrong by one. Length 40 gives the longest header, 13 + 37 = 50 bytes, which fits the
  // 64 below.
  for (const size_t len : {0, 1, 7, 8, 9, 15, 16, 17, 24, 36, 37, 40}) {
    std::string name(len, 'a');
    if (len > 8) name[8] = '#';
    const TNode lsa(name.c_str(), 0);
    EXPECT_EQ(lsa.HeadLen(), 13 + std::min<size_t>(len, kNameMax)) << len;
    uint8_t out[64];
    EXPECT_EQ(PacketLSAHead(out, &lsa), lsa.HeadLen()) << len;
  }
}

TEST_F(LsaCodec, OwnLsaFromTheNeighbourTable) {
  CNbrList nbrs;
  nbrs.Append(NewNbr("n1#1", 0, 0));
  nbrs.Append(NewNbr("n2#1", 1, 1));
  nbrs.Append(NewNbr("n3#1", 1, 0));
  FakeOwner owner;
  owner.nbrs = &nbrs;
  TNode own(&owner);
  EXPECT_STREQ(own.Name(), "me#1");
  EXPECT_EQ(own.m_wFlags, kLsaSelfOrig);
  // The array has room for two links more than the three neighbours need.
  EXPECT_EQ(own.m_wLinkCap, 5);
  ASSERT_EQ(own.m_wLinkNum, 3);
  const struct {
    const char* name;
    uint8_t role, state;
  } want[] = {{"n1#1", 0, 0}, {"n2#1", 1, 1}, {"n3#1", 1, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(own.m_pLinks[i].Name(), want[i].name);
    EXPECT_EQ(own.m_pLinks[i].byCost, 1);
    EXPECT_EQ(own.m_pLinks[i].byRole, want[i].role);
    EXPECT_EQ(own.m_pLinks[i].byState, want[i].state);
  }
  EXPECT_EQ(own.HeadLen(), 13 + 4);
  EXPECT_EQ(own.m_wLength, 17 + 3 * 8);
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].index, 1);
  ExpectConsistent(&own);

  // An owner without a neighbour table gives a record of a header only.
  FakeOwner alone;
  TNode empty(&alone);
  EXPECT_EQ(empty.m_wLinkNum, 0);
  EXPECT_EQ(empty.m_wLength, empty.HeadLen());
}

// 1700 neighbours with 36-character names: 17 + 1700 * 40 bytes overflows
// the 16-bit length, which is all the wire field can carry.
TEST_F(LsaCodec, OwnLsaLengthBeyond16Bits) {
  CNbrList nbrs;
  for (int i = 0; i < 1700; ++i) {
    std::string name = "node-with-a-long-application-name#" + std::to_string(i % 100);
    // Every name is brought to exactly 36 characters, so each link takes 3 + 36 + 1 = 40 bytes. At
    // most 10 * 26 = 260 names differ; 1700 links therefore also show that equal names are not
    // merged.
    name.resize(36, 'z');
    name[35] = static_cast<char>('a' + i % 26);
    nbrs.Append(NewNbr(name));
  }
  FakeOwner owner;
  owner.nbrs = &nbrs;
  TNode own(&owner);
  ASSERT_EQ(own.m_wLinkNum, 1700);
  const uint32_t truth = 17u + 1700u * 40u;
  EXPECT_EQ(own.WireLength(), truth);
  // 68017 - 65536 = 2481 is what the field holds. Buffers must be sized by WireLength(), as Encode
  // does, never by m_wLength.
  EXPECT_EQ(own.m_wLength, static_cast<uint16_t>(truth));
  EXPECT_EQ(Encode(&own).size(), truth);
}

TEST_F(LsaCodec, OwnLsaWithoutLinkArray) {
  CNbrList nbrs;
  nbrs.Append(NewNbr("n1#1"));
  FakeOwner owner;
  owner.nbrs = &nbrs;
  std::unique_ptr<TNode> own;
  {
    // As in the wire constructor test, the first allocation is for the record and the second,
    // refused one is for its links. The neighbour table is filled beforehand so that it does not
    // use up the count.
    alloc_fail::Guard fail(1);
    own.reset(new TNode(&owner));
  }
  EXPECT_EQ(own->m_wLinkNum, 0);
  ExpectConsistent(own.get());
  EXPECT_EQ(owner.notices.size(), 1u);
}

namespace {

struct V1Fixture : public LsaCodec {
  // Encodes at once, so a test must set the owner's neighbours and flags before calling it. The 64
  // spare bytes of 0xEE show any write beyond the returned length.
  void Build(const std::vector<WireLink>& links, uint8_t proxy = 0) {
    lsa.reset(FromWire(WireLsa("src#4", links, 30, 0x0A0B0C0D)));
    lsa->m_byProxy = proxy;
    AgeBinLink(lsa.get());  // age 30 at clock 0
    out.assign(LsaV1Length(lsa.get()) + 64, 0xEE);
    written = PacketLSAV1(out.data(), lsa.get(), &owner);
  }
  // A V1 message has 53 header bytes, then 50 for each base name: two records make 153. The index
  // must be below the number of records written.
  const uint8_t* Record(int i) const { return out.data() + 53 + 50 * i; }

  CNbrList nbrs;
  FakeOwner owner;
  std::unique_ptr<TNode> lsa;
  std::vector<uint8_t> out;
  uint32_t written = 0;
};

}  // namespace

TEST_F(V1Fixture, OneRecordPerBaseNameWithNeighbourCounts) {
  nbrs.Append(NewNbr("x#5"));
  nbrs.Append(NewNbr("x#9"));
  nbrs.Append(NewNbr("y#1"));
  nbrs.Append(NewNbr("xx#1"));
  owner.nbrs = &nbrs;
  for (int i = 0; i < 10; ++i) owner.flags[i] = static_cast<uint8_t>(i == 3);
  // x#2 falls into the record of x#1, which shows the cost and role of x#1. Neighbours x#5 and x#9
  // count for base x although neither is linked by that name; xx#1 only shares a first letter and
  // counts for nothing.
  Build({{1, 0, 0, "x#1"}, {3, 1, 0, "y"}, {2, 1, 0, "x#2"}});
  ASSERT_EQ(written, 153u);
  EXPECT_EQ(LsaV1Length(lsa.get()), 153u);
  EXPECT_EQ(Get16(&out[0]), 30);
  EXPECT_EQ(Get16(&out[2]), 153);
  EXPECT_EQ(Get32(&out[4]), 0x0A0B0C0Du);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[8]), "src");
  EXPECT_EQ(out[40], 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[41 + i], i == 3 ? 1 : 0);
  EXPECT_EQ(out[51], 0);
  EXPECT_EQ(out[52], 0);
  struct {
    const char* base;
    // Roles are recoded on the way out: link role 0 becomes 1 and role 1 becomes 2. The next test
    // covers role 2, which becomes 0.
    uint8_t cost, count, role;
  } want[] = {{"x", 1, 2, 1}, {"y", 3, 1, 2}};
  for (int i = 0; i < 2; ++i) {
    const uint8_t* r = Record(i);
    EXPECT_EQ(r[0], want[i].cost);
    EXPECT_EQ(r[1], want[i].count);
    EXPECT_EQ(r[2], want[i].role);
    EXPECT_EQ(r[6], 1);
    EXPECT_EQ(r[16], want[i].count);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 17), want[i].base);
    EXPECT_EQ(r[49], 0);
  }
  EXPECT_EQ(out[153], 0xEE);  // nothing beyond the returned length
}

TEST_F(V1Fixture, ProxyAgeRoleCodesAndNoNeighbour) {
  // The record's age is 30, but a proxy record goes out with age 1.
  Build({{1, 2, 0, "lone#1"}}, 1);
  ASSERT_EQ(written, 103u);
  EXPECT_EQ(Get16(&out[0]), 1);
  EXPECT_EQ(Record(0)[1], 0);
  EXPECT_EQ(Record(0)[2], 0);
  EXPECT_EQ(Record(0)[6], 0);
}

TEST_F(V1Fixture, BaseNamesCutTo32Characters) {
  const std::string base(34, 'b');
  // Names must be cut before they are compared, or two records with the same visible name would go
  // out. The 32 characters fill bytes 17 to 48 of the record, and byte 49 stays as the NUL.
  Build({{1, 0, 0, base + "#1"}, {1, 0, 0, base.substr(0, 32) + "#2"}});
  // Both cut to the same 32 characters: one record.
  ASSERT_EQ(written, 103u);
  EXPECT_EQ(strlen(reinterpret_cast<const char*>(Record(0) + 17)), 32u);
}

// 200 links, four to each of 50 base names spread over the array: one
// record per base name in the order of first appearance, each with the
// count of neighbours of exactly that base ("app3" is not "app30"). With no
// memory for the index of base names, the same bytes.
TEST_F(V1Fixture, ManyLinksOneRecordPerBaseInFirstOrder) {
  constexpr int kBases = 50;
  std::vector<WireLink> links;
  for (int i = 0; i < 4 * kBases; ++i) {
    // 37 and 50 share no factor, so every run of 50 links meets each base once, in the scattered
    // order 0, 37, 24, 11 and so on. Later runs repeat that order and must add no record.
    const int b = (i * 37) % kBases;
    links.push_back({1, 0, 0, "app" + std::to_string(b) + "#" + std::to_string(i)});
  }
  for (int b = 0; b < kBases; b += 5) nbrs.Append(NewNbr("app" + std::to_string(b) + "#9"));
  nbrs.Append(NewNbr("app10#8"));
  owner.nbrs = &nbrs;
  Build(links);
  ASSERT_EQ(written, 53u + 50u * kBases);
  for (int r = 0; r < kBases; ++r) {
    const int b = (r * 37) % kBases;  // the first kBases links name every base once
    // Bases 0, 5, ... 45 have one neighbour each and app10 has a second. Base app1 must show 0
    // although app10 and app15 begin with it.
    const uint8_t count = b == 10 ? 2 : b % 5 == 0 ? 1 : 0;
    EXPECT_STREQ(reinterpret_cast<const char*>(Record(r) + 17), ("app" + std::to_string(b)).c_str());
    EXPECT_EQ(Record(r)[1], count) << b;
  }

  std::vector<uint8_t> scanned(out.size(), 0xEE);
  {
    // Refuses the first allocation only. One failure counted proves that the encoder asked for its
    // index and went on without it.
    alloc_fail::Guard fail(0, 1);
    EXPECT_EQ(PacketLSAV1(scanned.data(), lsa.get(), &owner), written);
    EXPECT_EQ(fail.Failed(), 1);
  }
  // Both buffers began with the same fill, so this also compares the spare bytes after the
  // message.
  EXPECT_EQ(scanned, out);
}

// The count is a byte on the wire; 300 matching neighbours must not show
// as 44.
TEST_F(V1Fixture, NeighbourCountSaturatesAt255) {
  for (int i = 0; i < 300; ++i) nbrs.Append(NewNbr("x#" + std::to_string(i)));
  owner.nbrs = &nbrs;
  Build({{1, 0, 0, "x#1"}});
  // The count is written twice in a record, at bytes 1 and 16, and both must saturate.
  EXPECT_EQ(Record(0)[1], 255);
  EXPECT_EQ(Record(0)[16], 255);
}
