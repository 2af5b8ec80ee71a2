// Configuration nodes handed to the plug-in by the host.
#pragma once

#include "host/iknown.h"

class IConfig : public IKnown {
 public:
  virtual IConfig* GetChild(const char* name) = 0;    // null when absent
  virtual const char* GetAttr(const char* name) = 0;  // null when absent

 protected:
  ~IConfig() = default;
};
