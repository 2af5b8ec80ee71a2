// COSPFIoC: the component's dependency-injection view.
#pragma once

#include "host/ioc.h"

// Holds a back pointer to the component, into which SetConfig and SetDependService store what the
// host passes.
class OSPF;

class COSPFIoC final : public IIoC {
 public:
  explicit COSPFIoC(OSPF* ospf) : m_pOspf(ospf) {}

  int32_t QueryInterface(const char* id, void** out) override;
  // No count is kept: the component deletes this view itself.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  int32_t SetConfig(const char* name, IConfig* node) override;
  int32_t SetDependService(const char* id, IKnown* service) override;

  OSPF* m_pOspf;
};
