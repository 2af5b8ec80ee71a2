// The host's log service.
#pragma once

#include <cstdint>

#include "host/iknown.h"

class ILog : public IKnown {
 public:
  // Either text may be null.
  virtual void Log(const char* function, int32_t code, const char* text1,
                   const char* text2) = 0;

 protected:
  ~ILog() = default;
};
