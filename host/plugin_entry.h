// The plug-in's exported entry points and its description record.
#pragma once

#include <cstdint>

#include "host/iknown.h"

struct OspfPluginInfo {
  const char* name;              // "ospf"
  int32_t number;                // 20081114
  int32_t (*init)(void*);        // OSPFInit
  IKnown* (*instance)();         // GetOSPFInstance
  const char* (*depend)();       // GetOSPFDependService
  const char* build;             // "Mmm dd yyyy hh:mm:ss"
};

// Identifiers, compared as whole texts.
#define OSPF_IID_MESSAGE_SERVICE "com.corvane.orvek.messageservice"
#define OSPF_IID_IOC "com.corvane.orvek.IoC"
#define OSPF_IID_MANAGER "com.corvane.orvek.Manager"
#define OSPF_IID_COMPONENT "ospf"
#define OSPF_SID_FACTORY "com.corvane.orvek.esbmessagefactory"
#define OSPF_SID_LOG "com.corvane.orvek.log"

using GetOSPFInfoFn = int32_t (*)(int32_t index, OspfPluginInfo* info);
using GetOSPFInstanceFn = IKnown* (*)();
using OSPFInitFn = int32_t (*)(void* unused);
using GetOSPFDependServiceFn = const char* (*)();
