// Writes the seed corpus of the receive-path fuzzer: short sequences that
// take each packet type of both versions into the prepared node, and the
// events around them (neighbours coming and going, long quiet, withdrawal).
//   make_receive_corpus <directory>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/receive_input.h"
#include "lsdb/lsa.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "fuzz/seed_file.h"
#include "tests/packets/wire_builder.h"

namespace {

using namespace receivefuzz;
using seedfile::Names;
using seedfile::Write;
using wire::Bytes;

// Encodes hand-written scenarios as the byte sequences receive_fuzz replays. Chained Seq calls
// append records to one buffer that starts with a configuration byte, and main writes each
// finished buffer to its own file. A record is an operation, an argument and, for some operations,
// a payload. It must match what RunRecord reads, since one wrong length shifts the records after
// it. The peer numbers index kPeers there, so the two orders have to agree.
enum Peer : uint8_t { EX = 0, UP = 1, CL = 2, OLD = 3, PX = 4, K2 = 5, NEW = 6 };

// One input under construction.
class Seq {
 public:
  // The target reads this byte before any record. With 0 no option is set and the prepared start
  // runs; CFG_EMPTY skips that start, so such a sequence must bring up its own neighbours.
  explicit Seq(uint8_t cfg = 0) : m_b{cfg} {}
  Seq& Packet(Peer peer, uint8_t type, bool v1, uint32_t count, const Bytes& body) {
    m_b.push_back(OP_PACKET);
    // Peer in the low three bits, header choice above: 59 is read back as peer 3 (59 & 7) and
    // header 7 (59 >> 3), whose low bit means version 1 and whose remaining 3 gives type 4.
    m_b.push_back(static_cast<uint8_t>(peer | HeaderArg(type, v1) << 3));
    // Goes into the header the target builds, so the count may disagree with what the body holds.
    wire::U32(m_b, count);
    // Bodies must stay below 65536 bytes: a cut length would leave the tail to be read as records.
    wire::U16(m_b, static_cast<uint16_t>(body.size()));
    wire::Cat(m_b, body);
    return *this;
  }
  // Version 2 bodies end in the trailer byte.
  Seq& V2(Peer peer, uint8_t type, uint32_t count, const Bytes& body) {
    return Packet(peer, type, false, count, wire::Join({body, Bytes{0}}));
  }
  // Carries a whole packet, header included, so the sender it names is independent of the peer
  // that delivers it.
  Seq& Raw(Peer peer, const Bytes& bytes) {
    m_b.push_back(OP_RAW);
    m_b.push_back(peer);
    wire::U16(m_b, static_cast<uint16_t>(bytes.size()));
    wire::Cat(m_b, bytes);
    return *this;
  }
  Seq& Nbr(Peer peer, PluginType type, bool client, bool down) {
    return Op(OP_NBR, NbrArg(peer, type, client, down));
  }
  // In units of 100 ms: the default 16 advances the clock 1600 ms before one pass. With the high
  // bit set, as in 0x80, the target makes eight steps of 1100 ms instead.
  Seq& Work(uint8_t arg = 16) { return Op(OP_WORK, arg); }
  Seq& Group(int8_t index, uint8_t value) {
    // A negative index survives as its bit pattern: -1 is stored as 255 and the target casts it
    // back to int8_t.
    Op(OP_GROUP, static_cast<uint8_t>(index));
    m_b.push_back(value);
    return *this;
  }
  Seq& Query(Peer peer) { return Op(OP_QUERY, peer); }
  Seq& Withdraw() { return Op(OP_STOP, 0); }
  // Shares its operation with Withdraw; the argument's low bit picks the message.
  Seq& Registered() { return Op(OP_STOP, 1); }
  const Bytes& Bytes_() const { return m_b; }

 private:
  Seq& Op(uint8_t op, uint8_t arg) {
    m_b.push_back(op);
    m_b.push_back(arg);
    return *this;
  }
  Bytes m_b;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const wire::Link me{"me#1"}, ex{"ex#1"}, r{"r#1"}, up{"up#1"};
  const wire::Link proxied{"q#1", 1, 1, kLinkProxy}, gone{"p#1", 1, 0, kLinkWithdrawn};
  // Each chain yields a reference to a temporary Seq, which the table copies before the temporary
  // is gone.
  const struct {
    const char* name;
    Seq seq;
  } seeds[] = {
      {"lsu_answer", Seq().V2(EX, PKT_LSU, 2,
                              wire::Join({wire::V2Lsa("z#1", {ex}, 0, 0, -1, 4),
                                          wire::V2Lsa("r#1", {ex, up}, 0, 0, -1, 3)}))
                         .Work()
                         .Query(UP)},
      {"lsr_then_ack", Seq().V2(CL, PKT_LSR, 2, Names({"me#1", "ex#1"}))
                           .Work()
                           .V2(CL, PKT_LSACK, 2, Names({"me#1", "ex#1"}))
                           .Work()},
      {"ddp_from_up", Seq().V2(UP, PKT_DDP, 2,
                               wire::Join({Bytes{1}, wire::V2Summary("up#1", 0, 1, 2),
                                           wire::V2Summary("r#1", 0, 2, 9)}))
                          .Work()
                          .V2(UP, PKT_DDPACK, 0, {})
                          .Work(20)},
      {"client_exchange", Seq().Work(20).V2(CL, PKT_DDPACK, 0, {}).V2(
                              CL, PKT_DDP, 1, wire::Join({Bytes{2}, wire::V2Summary("cl#1")}))
                              .Work()},
      {"v1_peer", Seq().Packet(OLD, PKT_LSU, true, 1, wire::V1Lsa("old", {"me", "far"}, 0))
                      .Packet(OLD, PKT_LSR, true, 1, wire::V1Name("me"))
                      .Packet(OLD, PKT_LSACK, true, 1, wire::V1Name("me"))
                      .Packet(OLD, PKT_DDP, true, 1, wire::V1Summary("old", 0, 0, 5))
                      .Work()},
      {"proxy_links", Seq().V2(EX, PKT_LSU, 1,
                               wire::V2Lsa("ex#1", {me, proxied, gone}, 0, 0, -1, 9))
                          .Work()
                          .Query(EX)},
      {"max_age_flush", Seq().V2(EX, PKT_LSU, 1, wire::V2Lsa("r#1", {ex}, kMaxAge, 0, -1, 3))
                            .Work()
                            .V2(UP, PKT_LSACK, 1, Names({"r#1"}))
                            .Work(0x80)},
      {"own_wrap", Seq().V2(EX, PKT_LSU, 1, wire::V2Lsa("me#1", {ex}, 0, 0, -1, 0xFFFFFFFFu))
                       .Work()
                       .Work()},
      {"neighbours_move", Seq(CFG_JOIN_TOPO)
                              .Nbr(EX, PT_O2, false, true)
                              .Nbr(K2, PT_K2, true, false)
                              .Nbr(NEW, PT_OTHER, false, false)
                              .Work()
                              .Nbr(EX, PT_O2, true, false)
                              .Work(0x80)},
      {"groups_and_stop", Seq(CFG_FULL_GROUP | CFG_HISTORY)
                              .Group(3, 1)
                              .Group(12, 1)
                              .Work()
                              .Registered()
                              .Withdraw()
                              .Work()},
      {"client_only", Seq(2 | CFG_EMPTY)
                          .Nbr(UP, PT_O2, true, false)
                          .Work(20)
                          .V2(UP, PKT_DDP, 1, wire::Join({Bytes{1}, wire::V2Summary("up#1")}))
                          .V2(UP, PKT_LSU, 1, wire::V2Lsa("up#1", {me}))
                          .Work()},
      {"raw_packet", Seq().Raw(EX, wire::V2Packet(PKT_LSACK, "ex#1", 1, Names({"me#1"})))},
  };
  for (const auto& s : seeds) {
    // The first failure ends the run; seeds already written stay.
    if (!Write(dir, s.name, s.seq.Bytes_())) {
      fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
