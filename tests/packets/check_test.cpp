// The body checks: every error number in both versions, the boundaries
// that decide between passing and failing, and bodies cut short.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "ospf/packet_read.h"
#include "wire_builder.h"

namespace {

using wire::Bytes;
using wire::Join;
using wire::Link;

enum class Kind { DDP, LSU, LSR };

std::string Name(size_t n, char c = 'n') {
  return std::string(n, c);
}

// A version-2 body as the check sees it: the parts and the trailer NUL.
Bytes V2Body(std::initializer_list<Bytes> parts) {
  return Join({Join(parts), Bytes{0}});
}
// A version-2 DDP body: flood-type byte, summaries, trailer.
Bytes V2Ddp(std::initializer_list<Bytes> entries) {
  return Join({Bytes{0}, Join(entries), Bytes{0}});
}
Bytes V2Names(std::initializer_list<std::string> names) {
  Bytes b;
  for (const std::string& n : names) wire::Str(b, n);
  b.push_back(0);
  return b;
}
Bytes Repeat(const Bytes& one, int times) {
  Bytes b;
  for (int i = 0; i < times; ++i) wire::Cat(b, one);
  return b;
}
Bytes WithoutLast(Bytes b) {
  b.pop_back();
  return b;
}
Bytes Raw(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct CheckCase {
  const char* what;
  Kind kind;
  uint8_t version;
  Bytes body;
  uint32_t count;
  int expect;
  std::string outName;
};

// Runs a check on an exactly sized copy, so that any read past the body is
// a heap overflow under AddressSanitizer.
int RunCheck(Kind kind, const Bytes& body, uint32_t count, uint8_t version, char* out) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[body.size() + (body.empty() ? 1 : 0)]);
  if (!body.empty()) memcpy(exact.get(), body.data(), body.size());
  uint32_t len = static_cast<uint32_t>(body.size());
  switch (kind) {
    case Kind::DDP: return CheckDDP(exact.get(), len, count, version, out);
    case Kind::LSU: return CheckLSU(exact.get(), len, count, version, out);
    case Kind::LSR: return CheckLSR(exact.get(), len, count, version, out);
  }
  return 99;
}

const Link kB{"b#2"};
const Link kC{"c", 1, 1, 1};

const CheckCase kCases[] = {
    // Passing bodies, at the limits.
    {"v2 DDP flood byte and trailer, count 0", Kind::DDP, 2, V2Ddp({}), 0, 0, ""},
    {"v2 DDP two entries", Kind::DDP, 2, V2Ddp({wire::V2Summary("a#1"), wire::V2Summary("b#2")}), 2,
     0, ""},
    {"v2 DDP name 36, age 3600, links 1600", Kind::DDP, 2,
     V2Ddp({wire::V2Summary(Name(36), 3600, 1600)}), 1, 0, ""},
    {"v1 DDP one entry, 32-character name", Kind::DDP, 1, wire::V1Summary(Name(32), 3600), 1, 0,
     ""},
    {"v1 LSR 40 entries of 33 bytes", Kind::LSR, 1, Repeat(wire::V1Name("a"), 40), 40, 0, ""},
    {"v1 LSAck entries at the same stride", Kind::LSR, 1, Repeat(wire::V1Name(Name(32)), 3), 3, 0,
     ""},
    {"v2 LSR two names, 36 characters", Kind::LSR, 2, V2Names({Name(36), "b"}), 2, 0, ""},
    {"v1 LSU entry of 53 bytes", Kind::LSU, 1, wire::V1Lsa("a", {}), 1, 0, ""},
    {"v1 LSU entry of 103 bytes, one record", Kind::LSU, 1, wire::V1Lsa("a", {Name(32)}), 1, 0, ""},
    {"v2 LSU entry with links", Kind::LSU, 2, V2Body({wire::V2Lsa("a#1", {kB, kC})}), 1, 0, ""},
    {"v2 LSU two entries", Kind::LSU, 2, V2Body({wire::V2Lsa("a#1", {kB}), wire::V2Lsa("b#2", {})}),
     2, 0, ""},

    // -1: count above 10000.
    {"v2 DDP count 10001", Kind::DDP, 2, V2Ddp({}), 10001, -1, ""},
    {"v1 DDP count 10001", Kind::DDP, 1, wire::V1Summary("a"), 10001, -1, ""},
    {"v2 LSU count 10001", Kind::LSU, 2, V2Body({}), 10001, -1, ""},
    {"v1 LSU count 10001", Kind::LSU, 1, wire::V1Lsa("a", {}), 10001, -1, ""},
    {"v2 LSR count 10001", Kind::LSR, 2, V2Names({"a"}), 10001, -1, ""},
    {"v1 LSR count 10001", Kind::LSR, 1, wire::V1Name("a"), 10001, -1, ""},

    // -2: a name too long, or without its NUL inside the body.
    {"v2 DDP name of 37", Kind::DDP, 2, V2Ddp({wire::V2Summary(Name(37))}), 1, -2, Name(37)},
    {"v1 DDP name of 33", Kind::DDP, 1, wire::V1Summary(Name(33)), 1, -2, Name(33)},
    {"v2 LSU name of 37", Kind::LSU, 2, V2Body({wire::V2Lsa(Name(37), {})}), 1, -2, Name(37)},
    {"v1 LSU name of 33", Kind::LSU, 1, wire::V1Lsa(Name(33), {}), 1, -2, Name(33)},
    {"v2 LSR name of 37", Kind::LSR, 2, V2Names({"a", Name(37)}), 2, -2, Name(37)},
    {"v1 LSR name of 33", Kind::LSR, 1, Join({wire::V1Name("a"), Raw(Name(33))}), 2, -2, Name(33)},
    {"v2 LSR name without NUL", Kind::LSR, 2, Raw("abc"), 1, -2, "abc"},
    {"v2 DDP name running to the end", Kind::DDP, 2,
     Join({Bytes{0}, WithoutLast(wire::V2Summary("abc"))}), 1, -2, "abc"},

    // -3: an age above 3600; the entry's name is reported.
    {"v2 DDP age 3601", Kind::DDP, 2,
     V2Ddp({wire::V2Summary("a#1"), wire::V2Summary("old#1", 3601)}), 2, -3, "old#1"},
    {"v1 DDP age 3601", Kind::DDP, 1, wire::V1Summary("old", 3601), 1, -3, "old"},
    {"v2 LSU age 3601", Kind::LSU, 2, V2Body({wire::V2Lsa("old#1", {}, 3601)}), 1, -3, "old#1"},
    {"v1 LSU age 3601", Kind::LSU, 1, wire::V1Lsa("old", {}, 3601), 1, -3, "old"},

    // -4: more than 1600 links.
    {"v2 DDP 1601 links", Kind::DDP, 2, V2Ddp({wire::V2Summary("many#1", 0, 1601)}), 1, -4,
     "many#1"},
    {"v2 LSU 1601 links", Kind::LSU, 2, V2Body({wire::V2Lsa("many#1", {}, 0, 0, 1601)}), 1, -4,
     "many#1"},

    // -5: entries and count differ, or a fixed-size part is cut short.
    {"v2 DDP two entries, count 1", Kind::DDP, 2,
     V2Ddp({wire::V2Summary("a"), wire::V2Summary("b")}), 1, -5, ""},
    {"v2 DDP no entries, count 1", Kind::DDP, 2, V2Ddp({}), 1, -5, ""},
    {"v1 DDP no entries (B = 1), count 1", Kind::DDP, 1, Bytes{0}, 1, -5, ""},
    {"v1 DDP one entry, count 2", Kind::DDP, 1, wire::V1Summary("a"), 2, -5, ""},
    {"v2 LSR two names, count 3", Kind::LSR, 2, V2Names({"a", "b"}), 3, -5, ""},
    {"v2 LSR no names (B = 1), count 1", Kind::LSR, 2, Bytes{0}, 1, -5, ""},
    {"v1 LSR two entries, count 1", Kind::LSR, 1, Repeat(wire::V1Name("a"), 2), 1, -5, ""},
    {"v2 LSU no entries (B = 1), count 1", Kind::LSU, 2, Bytes{0}, 1, -5, ""},
    // Found mid-walk: the third entry's bad age is never reached.
    {"v2 LSU count exceeded mid-walk", Kind::LSU, 2,
     V2Body({wire::V2Lsa("a", {}), wire::V2Lsa("b", {}), wire::V2Lsa("c", {}, 4000)}), 1, -5, ""},
    {"v1 LSU count exceeded mid-walk", Kind::LSU, 1,
     Join({wire::V1Lsa("a", {}), wire::V1Lsa("b", {}), wire::V1Lsa("c", {}, 4000)}), 1, -5, ""},
    {"v1 DDP entry cut short", Kind::DDP, 1, Bytes(20, 'x'), 1, -5, ""},
    {"v2 DDP summary header cut short", Kind::DDP, 2, Join({Bytes{0}, Bytes(6, 0), Bytes{0}}), 1,
     -5, ""},
    {"v1 LSR entry cut short", Kind::LSR, 1, Join({wire::V1Name("a"), Raw("bcd")}), 2, -5, ""},
    {"v1 LSU header cut short", Kind::LSU, 1, Bytes(30, 0), 1, -5, ""},
    {"v2 LSU header cut short", Kind::LSU, 2, Bytes(8, 0), 1, -5, ""},
    {"v2 LSU link cut short", Kind::LSU, 2, V2Body({wire::V2Lsa("a", {}, 0, 0, 1)}), 1, -5, ""},
    {"v2 LSU stray bytes before the trailer", Kind::LSU, 2,
     Join({wire::V2Lsa("a", {}), Bytes{0}, Bytes{0}}), 1, -5, ""},

    // -6: entry lengths do not fit the body.
    {"v1 LSU entry claims a record the body lacks", Kind::LSU, 1, wire::V1Summary("a", 0, 103), 1,
     -6, ""},
    {"v2 LSU entry claims past the body", Kind::LSU, 2, V2Body({wire::V2Lsa("a", {kB}, 0, 100)}), 1,
     -6, ""},
    // The link name's NUL is the last byte: the entry swallows the trailer.
    {"v2 LSU entry eats the trailer", Kind::LSU, 2, wire::V2Lsa("a", {Link{"x"}}), 1, -6, ""},

    // -7: a link name too long, or without its NUL; the LSA is reported.
    {"v2 LSU link name of 37", Kind::LSU, 2, V2Body({wire::V2Lsa("a#1", {kB, Link{Name(37)}})}), 1,
     -7, "a#1"},
    {"v1 LSU link name of 33", Kind::LSU, 1, wire::V1Lsa("a", {"b", Name(33)}), 1, -7, "a"},
    {"v2 LSU link name without NUL", Kind::LSU, 2,
     Join({wire::V2Lsa("a", {}, 0, 6, 1), Bytes{1, 0, 0}, Raw("xyz")}), 1, -7, "a"},

    // -8: links do not fill the claimed length.
    {"v2 LSU entry one byte short", Kind::LSU, 2, V2Body({wire::V2Lsa("a#1", {kB, kC}, 0, -1)}), 1,
     -8, "a#1"},
    {"v2 LSU entry one byte long", Kind::LSU, 2, V2Body({wire::V2Lsa("a#1", {kB}, 0, 1), Bytes{0}}),
     1, -8, "a#1"},
    {"v2 LSU length 0", Kind::LSU, 2, V2Body({wire::V2Lsa("a", {}, 0, -14)}), 1, -8, "a"},

    // -9: version-1 entry length not 53 + 50k.
    {"v1 LSU length 60", Kind::LSU, 1, Join({wire::V1Summary("odd", 0, 60), Bytes(7, 0)}), 1, -9,
     "odd"},
    {"v1 LSU length 52", Kind::LSU, 1, wire::V1Summary("odd", 0, 52), 1, -9, "odd"},
};

class BodyChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(BodyChecks, ErrorNumberAndReportedName) {
  const CheckCase& c = GetParam();
  char out[kCheckNameBuf] = {};
  EXPECT_EQ(RunCheck(c.kind, c.body, c.count, c.version, out), c.expect);
  EXPECT_EQ(std::string(out), c.outName);
}

INSTANTIATE_TEST_SUITE_P(AllErrors, BodyChecks, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                           std::string n = std::to_string(info.index) + "_" + info.param.what;
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// A body cut inside a fixed-size entry fails, although well-formed bytes
// follow in memory: they belong to no body and must not become names.
TEST(BodyChecksBounds, ShortBodiesIgnoreBytesBehindThem) {
  const struct {
    const char* what;
    Kind kind;
    uint8_t version;
    Bytes whole;
    uint32_t cut;
  } cases[] = {
      {"v1 DDP", Kind::DDP, 1, wire::V1Summary("behind"), 20},
      {"v1 LSR", Kind::LSR, 1, wire::V1Name("behind"), 10},
      {"v1 LSU", Kind::LSU, 1, wire::V1Lsa("behind", {"x"}), 40},
      {"v2 LSU", Kind::LSU, 2, V2Body({wire::V2Lsa("behind", {kB})}), 9},
  };
  for (const auto& c : cases) {
    char out[kCheckNameBuf] = {};
    Bytes cutBody(c.whole.begin(), c.whole.begin() + c.cut);
    EXPECT_EQ(RunCheck(c.kind, cutBody, 1, c.version, out), -5) << c.what;
    EXPECT_STREQ(out, "") << c.what;
    // The whole entry is fine: only the cut makes it fail.
    EXPECT_EQ(RunCheck(c.kind, c.whole, 1, c.version, out), 0) << c.what;
  }
}

// The reported name never exceeds 63 characters, whatever the body holds.
TEST(BodyChecksBounds, ReportedNameFitsItsBuffer) {
  char out[kCheckNameBuf + 8];
  memset(out, 'Z', sizeof out);
  memset(out, 0, kCheckNameBuf);
  Bytes body = V2Names({Name(200)});
  EXPECT_EQ(RunCheck(Kind::LSR, body, 1, 2, out), -2);
  EXPECT_EQ(strlen(out), 63u);
  EXPECT_EQ(out[kCheckNameBuf], 'Z');
}

}  // namespace
