// A database exchange that fails on lost packets recovers long before the
// originators refresh their LSAs (30 to 45 minutes).
//
//   c#1 -- a#1 -- b#1 -- d#1
//
// c-a and b-d have converged; then a-b comes up (a owes the first DDP) while
// chosen packets between a and b are lost. Each side must end up with the
// other side's own and remote LSAs.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ospf/packet_read.h"
#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* kA = "a#1";
constexpr const char* kB = "b#1";

struct Loss {
  const char* from;
  const char* to;
  uint8_t type;
  int count;  // the first `count` packets of this type on this direction
};

// Loses the first packets of each listed kind.
Bus::LossRule LoseFirst(std::vector<Loss> losses) {
  auto seen = std::make_shared<std::map<size_t, int>>();
  return [losses = std::move(losses), seen](const Sent& s) {
    const Parsed p = ParsePacket(s.bytes);
    for (size_t i = 0; i < losses.size(); ++i) {
      const Loss& l = losses[i];
      if (s.from == l.from && s.to == l.to && p.ok && p.type == l.type) {
        return ++(*seen)[i] <= l.count;
      }
    }
    return false;
  };
}

struct RecoveryCase {
  const char* what;
  std::vector<Loss> losses;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.what; }

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, LinesUpWithinTwoMinutes) {
  Bus bus;
  for (const char* n : {"c", "a", "b", "d"}) bus.AddNode(n);
  bus.Connect("c#1", kA);
  bus.Connect(kB, "d#1");
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged({"c#1", kA}, &why); }, 600)) << why;
  ASSERT_TRUE(bus.Converged({kB, "d#1"}, &why)) << why;

  bus.LoseIf(LoseFirst(GetParam().losses));
  bus.Connect(kA, kB);
  EXPECT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 1200)) << why;
  EXPECT_GT(bus.Dropped(), 0);
  for (const char* n : {"c#1", "a#1", "b#1", "d#1"}) {
    EXPECT_EQ(bus.TopoOf(n).size(), 4u) << n;
  }
  EXPECT_FALSE(bus.Route("c#1", "d#1").empty());
  EXPECT_FALSE(bus.Route("d#1", "c#1").empty());
}

INSTANTIATE_TEST_SUITE_P(
    ChosenLosses, Recovery,
    ::testing::Values(
        RecoveryCase{"the first three answers", {{kB, kA, PKT_DDP, 3}}},
        RecoveryCase{"the first six answers", {{kB, kA, PKT_DDP, 6}}},
        RecoveryCase{"three each way", {{kA, kB, PKT_DDP, 3}, {kB, kA, PKT_DDP, 3}}},
        RecoveryCase{"every first-round DDP", {{kA, kB, PKT_DDP, 19}}},
        RecoveryCase{"every first-round answer", {{kB, kA, PKT_DDP, 19}}},
        RecoveryCase{"every first-round answer and six rounds of requests",
                     {{kB, kA, PKT_DDP, 19}, {kB, kA, PKT_LSR, 60}}},
        RecoveryCase{"the answering side's first requests", {{kB, kA, PKT_LSR, 10}}},
        RecoveryCase{"the first side's first requests", {{kA, kB, PKT_LSR, 10}}},
        RecoveryCase{"the DDPAck and the first updates",
                     {{kA, kB, PKT_DDPACK, 1}, {kA, kB, PKT_LSU, 4}, {kB, kA, PKT_LSU, 4}}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c) {
        if (isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// A line formed under heavy loss: once the loss stops, every node holds every
// LSA within three minutes.
class LineUnderLoss : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LineUnderLoss, ConvergesWithinThreeMinutesOfTheLossStopping) {
  constexpr int kNodes = 8;
  Bus bus(GetParam());
  auto name = [](int i) { return "n" + std::to_string(i) + "#1"; };
  for (int i = 0; i < kNodes; ++i) bus.AddNode("n" + std::to_string(i));
  bus.SetFaults({0.3, 0, true});
  for (int i = 0; i + 1 < kNodes; ++i) bus.Connect(name(i), name(i + 1));
  bus.Run(600);
  bus.SetFaults({});
  std::string why;
  EXPECT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 1800)) << why;
}

INSTANTIATE_TEST_SUITE_P(Seeds, LineUnderLoss, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace prototest
