// The message-service interface, the route query and the component's slots.
#pragma once

#include <cstdint>

#include "host/bus.h"
#include "host/iknown.h"

#pragma pack(push, 1)
struct TRouteEntry {
  char szName[33];  // first hop, NUL-terminated, at most 32 characters
  uint8_t byFlag;   // the first hop's neighbour role (0 server, 1 client)
};
#pragma pack(pop)
static_assert(sizeof(TRouteEntry) == 34, "TRouteEntry is 34 bytes on the wire of the ABI");

class IMessageService : public IKnown {
 public:
  virtual int32_t PostMessage(IEsbMessage* msg, IKnown* sender) = 0;  // slot 3
  virtual int32_t SetOutput(IMessageService* service) = 0;
  virtual int32_t SetInput(IMessageService* service) = 0;
  virtual int32_t Bypass() = 0;
  virtual const char* GetName() = 0;
  virtual void SetName(const char* name) = 0;
  virtual int32_t GetTypeCode() = 0;
  virtual int32_t Reserved1() = 0;
  virtual int32_t Reserved2() = 0;  // slot 11

 protected:
  ~IMessageService() = default;
};

class IOspf : public IMessageService {
 public:
  // count: capacity of `entries` on entry, entries written on return.
  virtual void QueryRoute(const char* destination, TRouteEntry* entries,
                          uint16_t* count) = 0;  // slot 12

 protected:
  ~IOspf() = default;
};

// The component's lifecycle and work slots. A host without threads of its
// own (a deterministic simulator) drives the component through these.
class IOspfComponent : public IOspf {
 public:
  virtual int32_t OnInit() = 0;  // slot 13
  virtual int32_t OnStart() = 0;
  virtual int32_t OnStop() = 0;
  virtual void Reserved3() = 0;
  virtual int32_t OnExit() = 0;
  virtual int32_t DealMessage(IEsbMessage* msg) = 0;
  virtual int32_t OSPFWork() = 0;
  virtual int32_t SendMsg(IEsbMessage* msg) = 0;  // slot 20

 protected:
  ~IOspfComponent() = default;
};
