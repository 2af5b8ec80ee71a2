/*
 * Answers integer lookups from a key map, where 0 can mean a stored zero, an absent key or a null
 * key; QueryInterface offers nothing further.
 */
#include "host_standin/mgr_request.h"

namespace standin {

MgrRequest MgrRequest::ForFunction(int32_t functionId) {
  return MgrRequest({{"function_id", functionId}});
}

int32_t MgrRequest::QueryInterface(const char*, void**) { return 0; }

int32_t MgrRequest::GetIntValue(const char* key) {
  if (!key) return 0;
  auto it = m_values.find(key);
  return it == m_values.end() ? 0 : it->second;
}

MgrRequest& MgrRequest::Set(const std::string& key, int32_t value) {
  m_values[key] = value;
  return *this;
}

}  // namespace standin
