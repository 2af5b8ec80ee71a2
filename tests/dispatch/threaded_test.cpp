// The component's own threads on the real clock: the work thread handles
// what host threads post, OnStop's withdrawal reaches the neighbours, and
// no thread of the component outlives OnStop.
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>
#include <tuple>

#include "component_fixture.h"
#include "lsdb/wire.h"
#include "management/mgr.h"
#include "ospf/packet_read.h"

namespace dispatchtest {
namespace {

class ThreadedComponent : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    orvek::UseVirtualClock(false);
    output.SetHandler([this](IEsbMessage* msg, IKnown*) {
      standin::StandinMessage* s = standin::AsStandin(msg);
      std::lock_guard<std::mutex> lock(mutex);
      if (s->HeadType() == kMsgRegister) ++registrations;
      if (s->HeadType() == kMsgPacket) packets.push_back(s->Field(kTagPacket)->Raw());
      msg->Release();
      return 0;
    });
  }

  // Waits (real time, at most five seconds) until `done` holds.
  template <typename F>
  bool WaitFor(F done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  bool HasNeighbour(const char* name) {
    ORVEK2::CAutoMutex lock(ospf->m_pNbrs->Lock());
    return ospf->m_pNbrs->Find(name) != nullptr;
  }

  std::mutex mutex;
  int registrations = 0;
  std::vector<std::vector<uint8_t>> packets;
};

// Age of the first LSA of a version-2 LSU, or -1 for another packet.
int FirstLsuAge(const std::vector<uint8_t>& bytes) {
  PacketView v;
  if (!ReadPacketHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), &v)) return -1;
  if (v.type != PKT_LSU || v.bodyLen < 2) return -1;
  return Get16(v.body);
}

TEST_F(ThreadedComponent, ThreadedStopWithdrawsTheNodeAndJoinsBothThreads) {
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(ospf->OnStart(), 0);

  // A host thread posts; the work thread creates the neighbour.
  std::thread host([this] {
    ospf->PostMessage(standin::MakeNeighbourEvent("peer#1", "o2", 1, false), nullptr);
  });
  host.join();
  ASSERT_TRUE(WaitFor([this] { return HasNeighbour("peer#1"); }));
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(mutex);
    return registrations > 0;
  }));

  ospf->OnStop();
  // Joined: both threads are gone, so the fields can be read directly.
  EXPECT_EQ(ospf->m_bStopping, 1);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 2u);
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->m_wAge, kMaxAge);

  auto snapshot = [this] {
    std::lock_guard<std::mutex> lock(mutex);
    int withdrawn = 0;
    for (const auto& p : packets) {
      if (FirstLsuAge(p) == kMaxAge) ++withdrawn;
    }
    return std::make_tuple(packets.size(), registrations, withdrawn);
  };
  auto [sent, regs, withdrawn] = snapshot();
  EXPECT_GE(withdrawn, 1);
  // Nothing is sent any more once OnStop has returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto [sentLater, regsLater, withdrawnLater] = snapshot();
  EXPECT_EQ(sentLater, sent);
  EXPECT_EQ(regsLater, regs);
}

// Starts from several host threads at once, through OnStart and through
// the management interface: one of them starts the component, the others
// find it running.
TEST_F(ThreadedComponent, ThreadedConcurrentStartsStartOnce) {
  ASSERT_EQ(Init(), 1);
  constexpr int kStarters = 4;
  std::latch go(kStarters);
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([this, i, &go] {
      go.arrive_and_wait();
      if (i % 2 == 0) {
        EXPECT_EQ(ospf->OnStart(), 0);
      } else {
        EXPECT_EQ(ospf->m_pMgr->Control(1), 1);
      }
    });
  }
  for (std::thread& t : starters) t.join();
  EXPECT_EQ(log.WithCode(4003, "OSPF::OnStart").size(), 1u);
  EXPECT_EQ(ospf->m_byRunState, RUN_STARTED);
  EXPECT_EQ(ospf->m_nWorkBufSize, kWorkBufInitial);
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(mutex);
    return registrations > 0;
  }));
  ospf->OnStop();
  EXPECT_EQ(ospf->m_byRunState, RUN_STOPPED);
}

}  // namespace
}  // namespace dispatchtest
