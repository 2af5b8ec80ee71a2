// The component's two threads: the work loop and the registration sender.
#pragma once

#include "host/orvek_os.h"

class OSPF;

// Alternates between one message from the queue and one OSPFWork pass
// until the component's stop flag is set.
class COSPFThread : public ORVEK2::CThread {
 public:
  explicit COSPFThread(OSPF* ospf) : m_pOspf(ospf) {}
  ~COSPFThread() override { Stop(100); }
  int32_t Run() override;

  OSPF* m_pOspf;
};

// Sends a registration message every 50 ms until the bus confirms it, or
// until the component asks it to end.
class COSPFRigsterThread : public ORVEK2::CThread {
 public:
  explicit COSPFRigsterThread(OSPF* ospf) : m_pOspf(ospf) {}
  ~COSPFRigsterThread() override { Stop(100); }
  int32_t Run() override;

  OSPF* m_pOspf;
};
