// One component built directly (no library loading), with the host
// stand-in's factory, log and output: what it sends is kept for reading,
// and packets are handed to it as dispatch would, after the frame checks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_standin/factory.h"
#include "host_standin/log_service.h"
#include "host_standin/output_service.h"
#include "lsdb/age_wheel.h"
#include "ospf/packet_read.h"
#include "ospf/component.h"
#include "tests/protocol/wire_build.h"

namespace prototest {

struct Out {
  std::string to;
  Parsed packet;
  Bytes bytes;
};

class UnitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AgeWheelReset();  // module-wide: every test starts with an empty wheel
    ospf.reset(OSPF::Create());
    ASSERT_NE(ospf, nullptr);
    CopyName(ospf->m_szOwnName, "me#1");
    CopyName(ospf->m_szAppName, "me");
    ospf->m_pFactory = &factory;
    ospf->m_pLog = &log;
    ospf->m_pOutput = &output;
  }
  void TearDown() override {
    ospf.reset();
    AgeWheelReset();
  }

  // Every packet sent since the last call, oldest first.
  std::vector<Out> Sent() {
    std::vector<Out> out;
    for (IEsbMessage* m : output.TakeKept()) {
      int32_t len = 0;
      const auto* p = static_cast<const uint8_t*>(m->GetItem(kTagPacket)->GetRaw(&len, 0));
      if (p != nullptr) {
        Bytes bytes(p, p + len);
        out.push_back({m->GetItem(kTagPeer)->GetString(0), ParsePacket(bytes), bytes});
      }
      m->Release();
    }
    return out;
  }
  static std::vector<Out> OfType(const std::vector<Out>& all, uint8_t type) {
    std::vector<Out> out;
    for (const auto& o : all) {
      if (o.packet.type == type) out.push_back(o);
    }
    return out;
  }

  // A packet handed to its handler as dispatch does once the checks passed;
  // the check's verdict is returned so a test notices a malformed fixture.
  int Receive(CNbr* nbr, const Bytes& pkt) {
    PacketView v;
    if (!ReadPacketHeader(pkt.data(), static_cast<uint32_t>(pkt.size()), &v)) return -100;
    char name[kCheckNameBuf] = {};
    int rc = 0;
    switch (v.type) {
      case PKT_DDP: rc = CheckDDP(v.body, v.bodyLen, v.count, v.version, name); break;
      case PKT_LSU: rc = CheckLSU(v.body, v.bodyLen, v.count, v.version, name); break;
      case PKT_LSR:
      case PKT_LSACK: rc = CheckLSR(v.body, v.bodyLen, v.count, v.version, name); break;
      default: break;
    }
    if (rc != 0) return rc;
    switch (v.type) {
      case PKT_DDP: ospf->OnRecvDDP(nbr, v.body, v.bodyLen, v.count, v.version); break;
      case PKT_DDPACK: ospf->OnRecvDDPAck(nbr); break;
      case PKT_LSR: ospf->OnRecvLSR(nbr, v.body, v.bodyLen, v.count, v.version); break;
      case PKT_LSU:
        ospf->OnRecvLSU(nbr, v.body, nbr->m_szNbrName, v.bodyLen, v.count, v.version);
        break;
      case PKT_LSACK: ospf->OnRecvLSAck(nbr, v.body, v.bodyLen, v.count, v.version); break;
      default: break;
    }
    return 0;
  }

  // The first hop of the route to `to`, or "" when there is none.
  std::string Via(const char* to) {
    TRouteEntry entries[4] = {};
    uint16_t count = 4;
    ospf->QueryRoute(to, entries, &count);
    return count > 0 ? std::string(entries[0].szName) : std::string();
  }
  CNbr* Nbr(const char* name) { return ospf->m_pNbrs->Find(name); }
  TNode* Db(const char* name) { return ospf->m_Lsdb.Find(name); }
  // "name:role:state" for each link of an LSA.
  static std::vector<std::string> Links(const CLSA* lsa) {
    std::vector<std::string> out;
    for (uint16_t i = 0; lsa != nullptr && i < lsa->m_wLinkNum; ++i) {
      const LSALink& l = lsa->m_pLinks[i];
      out.push_back(std::string(l.Name()) + ":" + std::to_string(l.byRole) + ":" +
                    std::to_string(l.byState));
    }
    return out;
  }

  standin::MessageFactory factory;
  standin::LogService log;
  standin::OutputService output;
  std::unique_ptr<OSPF> ospf;
};

}  // namespace prototest
