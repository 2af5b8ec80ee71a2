// The four exported entry points and the description record.
#include <new>

#include "host/plugin_entry.h"
#include "lsdb/age_wheel.h"
#include "ospf/module_state.h"
#include "ospf/component.h"

#if defined(_WIN32)
#define OSPF_EXPORT extern "C" __declspec(dllexport)
#else
#define OSPF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

OSPF_EXPORT int32_t OSPFInit(void* unused);
OSPF_EXPORT IKnown* GetOSPFInstance();
OSPF_EXPORT const char* GetOSPFDependService();

OSPF_EXPORT int32_t GetOSPFInfo(int32_t index, OspfPluginInfo* info) {
  if (index != 0 || !info) return 0;
  info->name = "ospf";
  info->number = 20081114;
  info->init = &OSPFInit;
  info->instance = &GetOSPFInstance;
  info->depend = &GetOSPFDependService;
  info->build = __DATE__ " " __TIME__;
  return 1;
}

OSPF_EXPORT IKnown* GetOSPFInstance() {
  if (!g_pOspf) g_pOspf = OSPF::Create();
  return g_pOspf;
}

// REQUIRES: GetOSPFInstance succeeded; without a component nothing happens.
// The wheel is emptied only while nothing of the component is on it but
// what this OnInit made: a repeated call leaves every LSA on its bin, where
// an emptied wheel would keep them from ever expiring.
OSPF_EXPORT int32_t OSPFInit(void*) {
  OSPF* ospf = g_pOspf;
  if (!ospf) return 0;
  bool first = false;
  {
    ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
    first = ospf->m_Lsdb.Count() == 0;
  }
  ospf->OnInit();
  if (first) {
    ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
    AgeWheelReset();
  }
  return 0;
}

OSPF_EXPORT const char* GetOSPFDependService() { return OSPF_SID_LOG; }
