// What the LSA code needs from the component that owns the database.
//
// The component implements it; tests of the database alone may pass a small
// fake or none (then there is no own node, no neighbours and no groups).
#pragma once

#include <cstdint>

class CLSA;
class CNbrList;

class ILsaOwner {
 public:
  virtual const char* OwnName() const = 0;
  virtual CNbrList* Neighbours() const = 0;
  // Keeps the proxy LSA named by owner's link i in step with that link.
  // Called by the constructors and decoders for links with a nonzero state.
  virtual void MaintainProxyLink(CLSA* owner, uint16_t i) = 0;
  virtual bool FullGroupSupport() const = 0;
  // The ten group flags that version-1 encodings carry.
  virtual void GroupFlagsV1(uint8_t out[10]) const = 0;
  // A log record through the host's log service, when there is one.
  virtual void LogNotice(const char* function, int32_t code, const char* text) const = 0;

 protected:
  ~ILsaOwner() = default;
};
