// Management requests, answers and the plug-in's management interface.
#pragma once

#include <cstdint>

#include "host/iknown.h"

class IMgrRequest : public IKnown {
 public:
  virtual int32_t GetIntValue(const char* key) = 0;

 protected:
  ~IMgrRequest() = default;
};

// A table: columns are declared first, then values fill them row by row.
class IMgrAnswer : public IKnown {
 public:
  // type is 'I' (integer) or 'S' (text).
  virtual void AddColumn(const char* name, char type, int32_t width, int32_t flags) = 0;
  virtual void AddString(const char* text) = 0;
  virtual void AddInt(int32_t value) = 0;

 protected:
  ~IMgrAnswer() = default;
};

class IManager : public IKnown {
 public:
  virtual uint32_t CallFunc(IMgrRequest* request, IMgrAnswer* answer) = 0;
  virtual int32_t MgrReserved() = 0;
  virtual int32_t Control(int32_t code) = 0;

 protected:
  ~IManager() = default;
};
