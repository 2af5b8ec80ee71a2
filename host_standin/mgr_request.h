// A stand-in management request: a key -> integer map.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/manager.h"

namespace standin {

class MgrRequest final : public IMgrRequest {
 public:
  MgrRequest() = default;
  explicit MgrRequest(std::map<std::string, int32_t> values) : m_values(std::move(values)) {}
  // A request naming one function: {"function_id": id}.
  static MgrRequest ForFunction(int32_t functionId);

  // IKnown: owned by the host, counts are nominal.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  int32_t GetIntValue(const char* key) override;  // 0 for an absent key or null

  MgrRequest& Set(const std::string& key, int32_t value);
  bool Has(const std::string& key) const { return m_values.count(key) != 0; }
  const std::map<std::string, int32_t>& Values() const { return m_values; }

 private:
  std::map<std::string, int32_t> m_values;
};

}  // namespace standin
