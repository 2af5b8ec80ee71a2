// Dependency injection: configuration nodes and services.
#pragma once

#include <cstdint>

#include "host/iknown.h"

class IConfig;

class IIoC : public IKnown {
 public:
  virtual int32_t SetConfig(const char* name, IConfig* node) = 0;
  // The message factory and the log arrive as IKnown*; the host passes
  // objects of type IEsbMessageFactory and ILog.
  virtual int32_t SetDependService(const char* id, IKnown* service) = 0;

 protected:
  ~IIoC() = default;
};
