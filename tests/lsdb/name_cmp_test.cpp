// The word-at-a-time comparison of name fields against the bounded string
// comparison it stands in for: same sign on every pair, whatever lies
// after the terminators.
#include <gtest/gtest.h>

#include <string>

#include "lsdb/name.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// A 38-byte field holding `s` (cut to 37), the rest filled with `fill`.
struct Field {
  Field(const std::string& s, char fill) {
    memset(bytes, fill, sizeof bytes);
    const size_t n = s.size() < kNameMax ? s.size() : kNameMax;
    memcpy(bytes, s.data(), n);
    bytes[n] = '\0';
  }
  char bytes[kNameField];
};

TEST(NameFieldCmp, SignAsTheBoundedComparison) {
  const std::string k32(32, 'k');
  const std::string k36(36, 'k');
  const struct {
    std::string a, b;
  } cases[] = {
      {"", ""},
      {"", "a"},
      {"app#1", "app#1"},
      {"app#1", "app#2"},
      {"app", "app#1"},       // a prefix ends first
      {"abcdefg", "abcdefgh"}, // the terminator as byte 7 of a word
      {"abcdefgh", "abcdefgi"},
      {"abcdefgh1", "abcdefgh"},
      {"\x80" "a", "a"},       // bytes compare unsigned
      {"a\xff", "a\x01"},
      {k32 + "a", k32 + "b"},  // a difference in the last five bytes
      {k32, k32 + "z"},
      {k36 + "a", k36 + "b"},
      {k36 + "a" + "x", k36 + "a" + "y"},  // beyond 37 bytes: the same name
      {std::string(8, 'q') + "r", std::string(8, 'q') + "s"},
  };
  for (const auto& c : cases) {
    for (char fillA : {'\0', 'Z', '\xff'}) {
      for (char fillB : {'\0', 'a'}) {
        const Field a(c.a, fillA), b(c.b, fillB);
        SCOPED_TRACE("'" + c.a + "' vs '" + c.b + "' fills " + std::to_string(fillA) + "/" +
                     std::to_string(fillB));
        EXPECT_EQ(Sign(NameFieldCmp(a.bytes, b.bytes)), Sign(NameCmp(a.bytes, b.bytes)));
        EXPECT_EQ(Sign(NameFieldCmp(b.bytes, a.bytes)), Sign(NameCmp(b.bytes, a.bytes)));
      }
    }
  }
}

}  // namespace
