// OSPF: the component. Every part of the plug-in works on this object.
//
// Threads: the work thread owns protocol state and is the only writer of
// everything below; host threads read counters (atomics), and read the
// database, the neighbour table and the history under their locks.
// Lock order: neighbour table before a list; database before a name list;
// never the database while holding a list lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/orvek_os.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/name_list.h"
#include "lsdb/nbr.h"
#include "ospf/counter.h"
#include "ospf/component_impl.h"

class COSPFRigsterThread;
class CHistory;


constexpr uint32_t kWorkBufInitial = 10240;
// Past this the packet buffer is cut back to kWorkBufInitial once a round
// of sends is out: an LSU is reserved at its worst case per entry, and the
// pages it did write would otherwise stay resident for the node's life.
constexpr uint32_t kWorkBufKeep = 65536;

// Run state of the component, so lifecycle calls out of order are refused.
enum RunState : uint8_t { RUN_CREATED = 0, RUN_STARTED = 1, RUN_STOPPED = 2 };

// What the work loop runs on every pass, found or not with nothing to do, is
// marked hot: the compiler keeps it on a few pages of its own, so that a
// process of a thousand plug-in copies faults fewer of each copy's pages
// into the TLB on every pass.
class OSPF : public COSPFImpl, public ILsaOwner {
 public:
  OSPF();
  ~OSPF() override;
  // A new component, or null when it or any part of it cannot be made.
  static OSPF* Create();

  // --- Route query (topology/) ---
  void QueryRoute(const char* destination, TRouteEntry* entries, uint16_t* count) override;
  void CalcSPF();

  // --- Configuration and lifecycle (plugin/) ---
  int32_t OnInit() override;
  int32_t OnStart() override;
  int32_t OnStop() override;
  int32_t OnExit() override;
  void StartWorkThread();
  // Splits `text` at ';' into names of at most 37 characters, appended to list.
  static void ParseNameList(const char* text, CNameList* list);

  // --- Dispatch and work loop (ospf/) ---
  int32_t DealMessage(IEsbMessage* msg) override;
  [[gnu::hot]] int32_t OSPFWork() override;
  [[gnu::hot]] void SendPending();
  void DebugPrint();

  // --- Packet buffer and sending (ospf/) ---
  // Grows *buf to `bytes`; on success stores bytes / unit into *cap (when
  // given) and returns 0; on failure leaves the buffer and returns -1.
  static int GrowBuffer(uint8_t** buf, uint32_t bytes, uint32_t* cap, uint32_t unit);
  // Makes the packet buffer hold at least `bytes`; false when it cannot.
  bool EnsureWorkBuf(uint32_t bytes);
  // Gives a buffer grown past kWorkBufKeep back; the next packet grows it again.
  void ShrinkWorkBuf();
  uint32_t PacketHeader(uint8_t* buf, uint8_t type, bool version1);
  void SendPacket(const uint8_t* buf, uint32_t len, const char* nbrName, bool version1);
  // Header length, or 0 when the buffer cannot be had.
  uint32_t PacketLSAckHead(bool version1);
  // Bytes appended, or -1.
  int32_t AppendLSAckName(const char* name, uint32_t index, uint32_t offset, uint32_t headLen);

  // --- Name and neighbour record pools (ospf/) ---
  NameRec* TakeName();
  void ReleaseName(NameRec* rec);

  // --- Neighbours (ospf/) ---
  void CreateNbr(const char* name, uint8_t role, bool oldAR, bool fromO1);
  void DeleteNbr(const char* name);

  // --- Database exchange (ospf/) ---
  int PacketDDP(CNbr* nbr, uint32_t* outLen, bool version1);
  [[gnu::hot]] void DealDDP();
  [[gnu::hot]] void DealDDPAck();
  void OnRecvDDP(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count, uint8_t version);
  void OnRecvDDPAck(CNbr* nbr);
  // Whether a DDP summary names an LSA this node lacks, or holds in an older
  // instance (or in the same one, when it is self-originated): what a DDP
  // from nbr asks for. REQUIRES: database lock held.
  bool WantsSummary(const CNbr* nbr, const char* name, const uint8_t* summary);

  // --- Recovery of a failed exchange (ospf/) ---
  // A request collected after its tenth LSR; one read from a DDP is set
  // aside to be asked again.
  void GiveUpRequest(CNbr* nbr, const char* name);
  // The DDP given up after its twentieth run: the first one is owed again
  // after a pause, an answer when the neighbour's DDP comes again.
  void GiveUpDdp(CNbr* nbr);
  // A DDP from a neighbour whose DDP was read before.
  void OnRepeatedDdp(CNbr* nbr);
  // The neighbour has read our DDP (its DDP or DDPAck came): no restart is
  // due, and requests it ignored before are asked again at once.
  void DdpAnswered(CNbr* nbr);
  // A new exchange with nbr: nothing of the last one is retried.
  void ResetExchangeRecovery(CNbr* nbr);
  // Run with DealDDP: owes restarted DDPs and asks set-aside requests again.
  [[gnu::hot]] void RetryExchanges();

  // --- Requests (ospf/) ---
  [[gnu::hot]] uint32_t PacketLSR(CNbr* nbr, bool version1);
  void OnRecvLSR(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count, uint8_t version);

  // --- Updates and acknowledgements (ospf/) ---
  [[gnu::hot]] uint32_t PacketLSU(CNbr* nbr, bool version1);
  void OnRecvLSU(CNbr* nbr, const uint8_t* body, const char* senderName, uint32_t len,
                 uint32_t count, uint8_t version);
  void OnRecvLSAck(CNbr* nbr, const uint8_t* body, uint32_t len, uint32_t count,
                   uint8_t version);

  // --- Own LSA and proxy LSAs (ospf/) ---
  // Inserts an empty own LSA on the wheel when there is none; false when it
  // cannot be made.
  bool OriginateOwnLsa();
  int RebuildOwnLinks(TNode* lsa, const char* departed);
  [[gnu::hot]] void RefreshOwnLsa();
  void WithdrawOwnLsa();
  void ReoriginateOwnLsa(TNode* lsa, uint32_t receivedSeq);
  // Looked up by name only when the database's LSAs or the own name have
  // changed since the last call: every aging tick asks.
  // REQUIRES: database lock held.
  TNode* OwnLsa() const;

  // --- Flooding (ospf/) ---
  void FloodLsa(CLSA* lsa, const char* except, int own);
  uint32_t RetransCount();
  uint32_t RequestCount();

  // --- Flush markers (ospf/) ---
  // Keeps a received LSA that was just flushed (IsFlushMarker) in the
  // database until no retransmission list holds it or its hold time has
  // passed; false when it cannot be kept (the caller removes it).
  // REQUIRES: database lock held.
  bool HoldFlushed(TNode* lsa);
  // Removes the held markers whose time has come; ends the hold of those
  // that a newer instance replaced.
  [[gnu::hot]] void ReleaseFlushed();
  // Ends the own LSA's flush at a sequence wrap, once no list holds it:
  // the own LSA starts again at 0 (ospf/seq_wrap.cpp).
  [[gnu::hot]] void FinishOwnFlush();

  // --- Aging and garbage collection (ospf/) ---
  [[gnu::hot]] void AgingTick();
  void GatherGarbage();

  // --- Event history (management/) ---
  void RecordHistory(const char* name, uint32_t action, uint32_t line, const char* file);

  // --- ILsaOwner ---
  const char* OwnName() const override { return m_szOwnName; }
  CNbrList* Neighbours() const override { return m_pNbrs; }
  void MaintainProxyLink(CLSA* owner, uint16_t i) override;
  bool FullGroupSupport() const override { return m_nFullGroupSupport != 0; }
  void GroupFlagsV1(uint8_t out[10]) const override;
  void LogNotice(const char* function, int32_t code, const char* text) const override {
    Log(function, code, text);
  }

  // --- Fields, in declaration order ---
  CNameList* m_pNameFree = nullptr;
  CNbrList* m_pNbrFree = nullptr;
  CNbrList* m_pNbrs = nullptr;
  CNameList m_FlushHeld;  // names of the held flush markers; its count read every fast run
  CLsdb m_Lsdb;
  uint8_t* m_pWorkBuf = nullptr;  // malloc/realloc; freed by ~OSPF
  uint32_t m_nWorkBufSize = 0;
  uint16_t m_nRefreshInterval = 1799;
  uint8_t m_nFloodType = 0;
  uint8_t m_nFullGroupSupport = 0;
  uint8_t m_nJoinTopo = 0;
  uint8_t m_bHistory = 0;
  // The work pass's clock, timers and flags (m_nNow, m_nLast*, m_bDebug,
  // m_bGarbage, m_AR) are COSPFImpl's first fields.
  uint8_t m_bStopping = 0;
  uint8_t m_bOwnFlushing = 0;  // the own LSA is being flushed at a wrap
  // OwnLsa's last answer, good while the database's version and the own
  // name are what they were then. Guarded by the database lock.
  mutable bool m_bOwnLsaKnown = false;
  mutable uint32_t m_dwOwnLsaVersion = 0;
  mutable TNode* m_pOwnLsa = nullptr;
  CNameList m_ProxyNames;
  CNameList m_OldArNames;
  COSPFRigsterThread* m_pRegThread = nullptr;
  Counter32 m_nFloodTimes{0};
  Counter32 m_nAgedOut{0};
  std::atomic<uint32_t> m_nStartTime{0};  // read by the history report
  CHistory* m_pHistory = nullptr;
  Counter32 m_nCreateNbrTimes{0};
  Counter32 m_nDeleteNbrTimes{0};
  Counter32 m_nRecvPackets{0};
  Counter32 m_nRecvDdpPackets{0};
  Counter32 m_nRecvDdpAckPackets{0};
  Counter32 m_nRecvLsrPackets{0};
  Counter32 m_nRecvLsuPackets{0};
  Counter32 m_nRecvLsAckPackets{0};
  Counter32 m_nRecvBadDdpPackets{0};
  Counter32 m_nRecvBadDdpAckPackets{0};
  Counter32 m_nRecvBadLsrPackets{0};
  Counter32 m_nRecvBadLsuPackets{0};
  Counter32 m_nRecvBadLsAckPackets{0};
  Counter32 m_nSendPackets{0};
  Counter32 m_nSendDdpPackets{0};
  Counter32 m_nSendDdpAckPackets{0};
  Counter32 m_nSendLsrPackets{0};
  Counter32 m_nSendLsuPackets{0};
  Counter32 m_nSendLsAckPackets{0};
  uint8_t m_byGroupFlags[10] = {};

  // Beyond the classic fields: soundness state.
  uint8_t m_byGroupIndex = 0;       // attribute "s", 0..9
  std::atomic<uint8_t> m_byRunState{RUN_CREATED};
  ORVEK2::CThreadMutex m_LifeLock;  // held by OnStart and OnStop throughout
  std::atomic<uint8_t> m_bRegStop{0};  // asks the register thread to end
  // While > 0, proxy maintenance only notes that paths must be recomputed;
  // the operation that raised it runs CalcSPF once at its end.
  int m_nSpfBatch = 0;
  uint8_t m_bSpfDue = 0;
  uint16_t m_wOwnChecksum = 0;  // its checksum, put back at the fresh start
  mutable char m_szOwnLsaName[kNameField] = {};  // the own name OwnLsa last looked up
};

// The flooding primitive: marks nbr's entry for lsa's name pending, or adds
// one. An entry holding another object of the same name moves to lsa.
void Queue(CNbr* nbr, CLSA* lsa);
