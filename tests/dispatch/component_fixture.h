// A component built directly (no library loading) with the host stand-in's
// factory, log and output, under the virtual clock, and helpers that feed
// it bus messages and look at what it sent.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "host_standin/bus_messages.h"
#include "host_standin/config_node.h"
#include "host_standin/factory.h"
#include "host_standin/log_service.h"
#include "host_standin/message.h"
#include "host_standin/output_service.h"
#include "lsdb/age_wheel.h"
#include "lsdb/nbr.h"
#include "ospf/packet_read.h"
#include "ospf/module_state.h"
#include "ospf/component.h"
#include "runtime/clock.h"
#include "tests/packets/wire_builder.h"

namespace dispatchtest {

struct Released {
  void operator()(standin::StandinMessage* m) const {
    if (m) m->Release();
  }
};
using Msg = std::unique_ptr<standin::StandinMessage, Released>;

struct OspfDeleter {
  void operator()(OSPF* o) const { delete o; }
};

// The receive counters after "recv_packets", in report order.
struct RecvCounters {
  uint32_t ddp = 0, ddpAck = 0, lsr = 0, lsu = 0, lsAck = 0;
  uint32_t badDdp = 0, badDdpAck = 0, badLsr = 0, badLsu = 0, badLsAck = 0;
  bool operator==(const RecvCounters&) const = default;
};

inline RecvCounters ReadRecv(const OSPF& o) {
  return {o.m_nRecvDdpPackets,       o.m_nRecvDdpAckPackets, o.m_nRecvLsrPackets,
          o.m_nRecvLsuPackets,       o.m_nRecvLsAckPackets,  o.m_nRecvBadDdpPackets,
          o.m_nRecvBadDdpAckPackets, o.m_nRecvBadLsrPackets, o.m_nRecvBadLsuPackets,
          o.m_nRecvBadLsAckPackets};
}

inline void PrintTo(const RecvCounters& c, std::ostream* os) {
  *os << "{ddp " << c.ddp << ", ddpack " << c.ddpAck << ", lsr " << c.lsr << ", lsu " << c.lsu
      << ", lsack " << c.lsAck << " | bad: " << c.badDdp << " " << c.badDdpAck << " " << c.badLsr
      << " " << c.badLsu << " " << c.badLsAck << "}";
}

// A test name from a case's `what`: letters and digits kept, the rest '_'.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string n = std::to_string(info.index) + "_" + info.param.what;
  for (char& ch : n) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

class ComponentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orvek::UseVirtualClock(true);
    orvek::SetVirtualTime(0);
    g_byRegistered = 0;
    AgeWheelReset();
    ospf.reset(OSPF::Create());
    ASSERT_NE(ospf, nullptr);
    ospf->m_pFactory = &factory;
    ospf->m_pLog = &log;
    ospf->SetOutput(&output);
  }
  void TearDown() override {
    ospf.reset();
    // The wheel is module-wide: leave it empty for the next test.
    AgeWheelReset();
    g_byRegistered = 0;
    orvek::UseVirtualClock(false);
  }

  // pub: AppInfo {AppName, AppID, SvrName svr, SvrID 1}; plugin: args.
  void Configure(const std::string& appName = "self", const std::string& appId = "1") {
    pub.Child("AppInfo").SetAttr("AppName", appName).SetAttr("AppID", appId);
    pub.Child("AppInfo").SetAttr("SvrName", "svr").SetAttr("SvrID", "1");
    plugin.Child("args");
    ospf->m_pPubCfg = &pub;
    ospf->m_pPluginCfg = &plugin;
  }
  standin::ConfigNode& Args() { return plugin.Child("args"); }

  // Configure and OnInit: names, queue, thread object and own LSA.
  int32_t Init() {
    if (ospf->m_pPubCfg == nullptr) Configure();
    return ospf->OnInit();
  }

  // A neighbour record put straight into the table.
  CNbr* AddNbr(const char* name, bool oldAR = false) {
    CNbr* n = new CNbr;
    CopyName(n->m_szNbrName, name);
    n->m_bIsOldAR = oldAR ? 1 : 0;
    n->m_byFloodType = 0;
    ospf->m_pNbrs->Append(n);
    return n;
  }

  int32_t Deal(standin::StandinMessage* raw) {
    last.reset(raw);
    return ospf->DealMessage(last.get());
  }
  int32_t DealPacket(const char* from, const wire::Bytes& bytes) {
    return Deal(standin::MakePacketMessage(from, bytes.data(), static_cast<int32_t>(bytes.size())));
  }

  // The packets (field 8) the component has sent so far, oldest first.
  std::vector<std::vector<uint8_t>> SentPackets() const {
    std::vector<std::vector<uint8_t>> out;
    for (IEsbMessage* m : output.Kept()) {
      standin::StandinMessage* s = standin::AsStandin(m);
      if (s != nullptr && s->Type() == kMsgPacket && s->Field(kTagPacket) != nullptr) {
        out.push_back(s->Field(kTagPacket)->Raw());
      }
    }
    return out;
  }

  standin::MessageFactory factory;
  standin::LogService log;
  standin::OutputService output;
  standin::ConfigNode pub;
  standin::ConfigNode plugin;
  std::unique_ptr<OSPF, OspfDeleter> ospf;
  Msg last;
};

}  // namespace dispatchtest
