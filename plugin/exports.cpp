// XXX placeholder entry points; the frame replaces them.
#include "host/plugin_entry.h"

#define OSPF_EXPORT extern "C" __attribute__((visibility("default")))

OSPF_EXPORT int32_t GetOSPFInfo(int32_t, OspfPluginInfo*) { return 0; }
OSPF_EXPORT IKnown* GetOSPFInstance() { return nullptr; }
OSPF_EXPORT int32_t OSPFInit(void*) { return 0; }
OSPF_EXPORT const char* GetOSPFDependService() { return "com.corvane.orvek.log"; }
