// Bus messages, their fields, the message factory and the message queue.
#pragma once

#include <cstdint>

#include "host/iknown.h"

// Field tags of bus messages.
enum EsbTag : int32_t {
  kTagType = 5,          // 0: message type
  kTagPacket = 8,        // raw: the protocol packet
  kTagGroup = 12,        // 0: group index, 1: flag value
  kTagPacketMark = 13,   // 0: always 14 on outgoing packets
  kTagPeer = 30,         // 0: peer node name (sender on arrival, destination when sending)
  kTagNames = 100,       // 1: server name, 2: service name / plug-in type of a neighbour
  kTagRole = 101,        // 0: neighbour kind, 0 server, 1 client
  kTagNbrEvent = 103,    // 0: 0 neighbour up, 1 neighbour down
};

// Message types (field 5).
enum EsbMsgType : int32_t {
  kMsgWithdraw = -1,
  kMsgRegister = 2,
  kMsgNeighbour = 3,
  kMsgPacket = 4,
  kMsgGroupFlag = 11,
};

class IEsbField : public IKnown {
 public:
  virtual const char* GetString(int32_t pos) = 0;             // never null; "" when absent
  virtual int32_t GetInt(int32_t pos) = 0;                    // 0 when absent
  virtual const void* GetRaw(int32_t* len, int32_t pos) = 0;  // *len = 0 when absent
  virtual void SetString(const char* text, int32_t pos) = 0;
  virtual void SetInt(int32_t value, int32_t pos) = 0;
  virtual void SetRaw(const void* bytes, int32_t len) = 0;

 protected:
  ~IEsbField() = default;
};

class IEsbMessage : public IKnown {
 public:
  virtual IEsbField* GetItem(int32_t tag) = 0;  // never null
  virtual void SetAnswer(const int32_t* value) = 0;
  virtual void SetHead(int32_t which, int32_t type) = 0;

 protected:
  ~IEsbMessage() = default;
};

class IEsbMessageQueue : public IKnown {
 public:
  // The next message, or null when none came within the timeout.
  virtual IEsbMessage* Get(int32_t timeoutMs, IKnown** sender, int32_t flags) = 0;
  virtual int32_t Put(IEsbMessage* msg, IKnown* sender, int32_t flags) = 0;
  virtual int32_t GetCount() = 0;
  virtual int32_t GetMaxCount() = 0;

 protected:
  ~IEsbMessageQueue() = default;
};

class IEsbMessageFactory : public IKnown {
 public:
  virtual IEsbMessageQueue* CreateQueue() = 0;
  virtual IEsbMessage* CreateMessage() = 0;  // null when none can be made

 protected:
  ~IEsbMessageFactory() = default;
};
