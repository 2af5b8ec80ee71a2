// The root of every interface that crosses the plug-in boundary.
//
// Interfaces here are tables of pure virtual operations in a fixed order:
// no virtual destructor (it would take slots), no data, no overloads.
#pragma once

#include <cstdint>

class IKnown {
 public:
  // Returns 1 and sets *out when the object answers to `id`, else 0.
  virtual int32_t QueryInterface(const char* id, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~IKnown() = default;
};
