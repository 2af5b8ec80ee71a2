// libFuzzer target: the component's whole receive path. Each input is a
// sequence of bus messages and work passes (fuzz/receive_input.h) handed to
// one component under the virtual clock, after a prepared start: five
// neighbours in the up, exchanged and loading states, one of them speaking
// version 1 and one served as a proxy, and a database with the own LSA,
// received LSAs and proxy LSAs.
//
// The component is built afresh from the linked-in objects for every input
// (no library loading, no threads, no queue), so that no input sees what an
// earlier one left behind and every finding replays alone. Traps when a
// packet the node sends would fail a peer's frame checks, or when the
// neighbour table, the database's name list or the aging wheel comes out
// inconsistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/lean_bus.h"
#include "fuzz/receive_input.h"
#include "host_standin/config_node.h"
#include "host_standin/output_service.h"
#include "lsdb/age_wheel.h"
#include "lsdb/name.h"
#include "ospf/component.h"
#include "ospf/module_state.h"
#include "ospf/packet_read.h"
#include "runtime/clock.h"
#include "tests/packets/wire_builder.h"

namespace {

using namespace receivefuzz;
using wire::Bytes;

constexpr int kQuietPasses = 8;
// Work passes cost most; beyond this many an input's time still passes,
// but no more passes run, so long inputs stay cheap.
constexpr int kMaxPasses = 32;
int g_passes = 0;

class NullLog final : public ILog {
 public:
  int32_t QueryInterface(const char*, void**) override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  void Log(const char*, int32_t, const char*, const char*) override {}
};

// Host objects shared by every input; the component is not.
struct Host {
  Host() {
    orvek::UseVirtualClock(true);
    pub.Child("AppInfo").SetAttr("AppName", kOwnApp).SetAttr("AppID", kOwnId);
    pub.Child("AppInfo").SetAttr("SvrName", "svr").SetAttr("SvrID", "1");
    plugin.Child("args").SetAttr("ospf_version", kOldArNames).SetAttr("proxy_name", kProxyNames);
    // The bus drops what the component sends.
    output.SetHandler([](IEsbMessage* msg, IKnown*) {
      msg->Release();
      return 0;
    });
  }
  void Configure(uint8_t cfg) {
    standin::ConfigNode& args = plugin.Child("args");
    args.SetAttr("flood_type", std::to_string(cfg & CFG_FLOOD_MASK));
    args.SetAttr("full_group_support", (cfg & CFG_FULL_GROUP) != 0 ? "1" : "0");
    args.SetAttr("k2_join_topo", (cfg & CFG_JOIN_TOPO) != 0 ? "1" : "0");
    args.SetAttr("history", (cfg & CFG_HISTORY) != 0 ? "1" : "0");
  }

  LeanFactory factory;
  standin::OutputService output;
  standin::ConfigNode pub;
  standin::ConfigNode plugin;
  NullLog log;
};

Host& TheHost() {
  static Host* host = new Host;  // lives to the end: no order of destruction
  return *host;
}

void Deal(OSPF* o, LeanMessage* msg) {
  o->DealMessage(msg);
  msg->Release();
}

void DealPacket(OSPF* o, const char* peer, const uint8_t* bytes, size_t n) {
  LeanMessage* msg = LeanMessage::Typed(kMsgPacket);
  msg->Item(kTagPeer).Text(peer, 0);
  msg->Item(kTagPacket).Bytes(bytes, n);
  Deal(o, msg);
}

void DealPacket(OSPF* o, const char* peer, const Bytes& bytes) {
  DealPacket(o, peer, bytes.data(), bytes.size());
}

void Work(OSPF* o, uint32_t ms) {
  orvek::AdvanceVirtualTime(ms);
  if (++g_passes <= kMaxPasses) o->OSPFWork();
}

void Neighbour(OSPF* o, uint8_t arg) {
  static const char* const kTypes[] = {"o1", "o2#3", "k2", "x9"};
  const bool client = (arg & 0x20) != 0;
  LeanMessage* msg = LeanMessage::Typed(kMsgNeighbour);
  msg->Item(kTagPeer).Text(kPeers[arg & 7], 0);
  msg->Item(kTagNames).Text(kTypes[(arg >> 3) & 3], 2);
  msg->Item(kTagRole).SetInt(client ? 1 : 0, 0);
  msg->Item(kTagNbrEvent).SetInt((arg & 0x40) != 0 ? 1 : 0, 0);
  Deal(o, msg);
}

struct Arrival {
  const char* peer;
  Bytes bytes;
};

// The packets of the prepared start, built once.
const std::vector<Arrival>& PreparedPackets() {
  static const std::vector<Arrival>* packets = [] {
    const wire::Link me{"me#1"}, r{"r#1"}, far{"far#1"}, ex{"ex#1"};
    const wire::Link proxied{"p#1", 1, 0, kLinkProxy};
    return new std::vector<Arrival>{
        {"ex#1", wire::V2Packet(PKT_LSU, "ex#1", 3,
                                wire::Join({wire::V2Lsa("ex#1", {me, r, proxied}, 0, 0, -1, 3),
                                            wire::V2Lsa("r#1", {ex, far}, 10, 0, -1, 2),
                                            wire::V2Lsa("far#1", {r}, 3590)}))},
        {"old", wire::V1Packet(PKT_LSU, "old", 1, wire::V1Lsa("old", {"me"}))},
        {"ex#1", wire::V2Packet(PKT_DDP, "ex#1", 2,
                                wire::Join({Bytes{0}, wire::V2Summary("ex#1", 0, 3, 3),
                                            wire::V2Summary("z#1", 0, 1, 4)}))},
        {"px", wire::V2Packet(PKT_DDP, "px", 1,
                              wire::Join({Bytes{0}, wire::V2Summary("r#1", 0, 2, 2)}))},
        {"ex#1", wire::V2Packet(PKT_LSR, "ex#1", 1, wire::Join({Bytes{'m', 'e', '#', '1', 0}}))},
    };
  }();
  return *packets;
}

// The prepared start: ex#1 loading (it described z#1, which is asked for,
// and asked for the own LSA), px exchanged, up#1, cl#1 and old up; the own
// LSA, received LSAs (far#1 ten seconds from expiry), the proxy LSA p#1
// that ex#1's proxy link makes and the one px's record makes. The
// version-1 peer's LSA is acknowledged, never installed.
void Prepare(OSPF* o) {
  Neighbour(o, NbrArg(0, PT_O2, false, false));
  Neighbour(o, NbrArg(1, PT_O2, false, false));
  Neighbour(o, NbrArg(2, PT_O2, true, false));
  Neighbour(o, NbrArg(3, PT_O1, false, false));
  Neighbour(o, NbrArg(4, PT_O1, false, false));
  for (const Arrival& a : PreparedPackets()) DealPacket(o, a.peer, a.bytes);
  Work(o, 1600);
}

// The header OP_PACKET writes for a peer: version 2 names the sender in
// full, version 1 its first 32 characters.
Bytes Header(uint8_t arg, const char* peer, uint32_t count) {
  const uint8_t type = static_cast<uint8_t>(1 + ((arg >> 1) & 7) % 5);
  return (arg & 1) != 0 ? wire::V1Header(type, peer, count) : wire::V2Header(type, peer, count);
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool Has(size_t n) const { return static_cast<size_t>(m_end - m_p) >= n; }
  uint8_t U8() { return *m_p++; }
  uint16_t U16() {
    uint16_t v = static_cast<uint16_t>(m_p[0] << 8 | m_p[1]);
    m_p += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t v = static_cast<uint32_t>(U16()) << 16;
    return v | U16();
  }
  // Up to n bytes, fewer when the input ends first.
  const uint8_t* Take(size_t* n) {
    if (!Has(*n)) *n = static_cast<size_t>(m_end - m_p);
    const uint8_t* at = m_p;
    m_p += *n;
    return at;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

// False when the input ends inside the record.
bool RunRecord(OSPF* o, Reader& in) {
  if (!in.Has(2)) return false;
  const uint8_t op = static_cast<uint8_t>(in.U8() % OP_COUNT);
  const uint8_t arg = in.U8();
  const char* peer = kPeers[arg & 7];
  switch (op) {
    case OP_RAW: {
      if (!in.Has(2)) return false;
      size_t n = in.U16();
      const uint8_t* bytes = in.Take(&n);
      DealPacket(o, peer, bytes, n);
      return true;
    }
    case OP_PACKET: {
      if (!in.Has(6)) return false;
      const uint32_t count = in.U32();
      size_t n = in.U16();
      const uint8_t* body = in.Take(&n);
      Bytes pkt = Header(arg >> 3, peer, count);
      pkt.insert(pkt.end(), body, body + n);
      DealPacket(o, peer, pkt);
      return true;
    }
    case OP_NBR: Neighbour(o, arg); return true;
    case OP_WORK:
      if ((arg & 0x80) == 0) {
        Work(o, 100u * arg);
      } else {
        for (int i = 0; i < kQuietPasses; ++i) Work(o, 1100);
      }
      return true;
    case OP_GROUP: {
      if (!in.Has(1)) return false;
      LeanMessage* msg = LeanMessage::Typed(kMsgGroupFlag);
      msg->Item(kTagGroup).SetInt(static_cast<int8_t>(arg), 0);
      msg->Item(kTagGroup).SetInt(in.U8(), 1);
      Deal(o, msg);
      return true;
    }
    case OP_QUERY: {
      TRouteEntry routes[8] = {};
      uint16_t count = 8;
      o->QueryRoute(peer, routes, &count);
      Require(count <= 8);
      return true;
    }
    default:
      Deal(o, LeanMessage::Typed((arg & 1) != 0 ? kMsgRegister : kMsgWithdraw));
      return true;
  }
}

// The neighbour table's count matches its links, every record is in a
// known exchange state, and the database's list is in strict name order
// with as many entries as it counts.
void CheckState(OSPF* o) {
  uint32_t n = 0;
  const CNbr* prev = nullptr;
  for (const CNbr* nbr = o->m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext, ++n) {
    Require(nbr->m_pPrev == prev);
    Require(nbr->m_byDDState == DD_UP || nbr->m_byDDState == DD_EXCHANGED ||
            nbr->m_byDDState == DD_LOADING);
    prev = nbr;
  }
  Require(n == o->m_pNbrs->Count());
  uint32_t lsas = 0;
  const CAVLitem* last = nullptr;
  for (const CAVLitem* it = o->m_Lsdb.Head(); it != nullptr; it = it->Next(), ++lsas) {
    const TNode* lsa = static_cast<const TNode*>(it);
    Require(BoundedLen(lsa->Name(), kNameField) < kNameField);
    if (last != nullptr) {
      Require(NameCmp(static_cast<const TNode*>(last)->Name(), lsa->Name()) < 0);
    }
    last = it;
  }
  Require(lsas == o->m_Lsdb.Count());
}

}  // namespace

// The plug-in's console lines would cost more than the inputs themselves;
// libFuzzer and the sanitizers report on stderr.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Host& host = TheHost();
  g_wAgeClock = 0;
  orvek::SetVirtualTime(0);
  g_byRegistered = 0;
  g_passes = 0;

  OSPF* o = OSPF::Create();
  if (o == nullptr) return 0;
  host.Configure(data[0]);
  o->m_pPubCfg = &host.pub;
  o->m_pPluginCfg = &host.plugin;
  o->m_pLog = &host.log;
  o->m_pFactory = &host.factory;
  o->OnInit();
  o->SetOutput(&host.output);
  o->EnsureWorkBuf(kWorkBufInitial);
  if ((data[0] & CFG_EMPTY) == 0) Prepare(o);

  Reader in(data + 1, size - 1);
  while (RunRecord(o, in)) {
  }
  CheckState(o);
  delete o;
  // Freeing an LSA takes it off the wheel: an input that leaves one behind
  // would hand the next a slot number that names no LSA.
  static const uint32_t kEmptyWheel[kAgeBins] = {};
  Require(memcmp(g_AgeWheel, kEmptyWheel, sizeof kEmptyWheel) == 0);
  return 0;
}
