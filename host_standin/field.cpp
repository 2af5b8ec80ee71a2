#include "host_standin/field.h"

#include <cstring>

namespace standin {

int32_t StandinField::QueryInterface(const char*, void**) { return 0; }

const char* StandinField::GetString(int32_t pos) {
  auto it = m_strings.find(pos);
  return it == m_strings.end() ? "" : it->second.c_str();
}

int32_t StandinField::GetInt(int32_t pos) {
  auto it = m_ints.find(pos);
  return it == m_ints.end() ? 0 : it->second;
}

const void* StandinField::GetRaw(int32_t* len, int32_t) {
  static const uint8_t kEmpty = 0;
  if (!m_bHasRaw) {
    if (len) *len = 0;
    return nullptr;
  }
  if (len) *len = static_cast<int32_t>(m_raw.size());
  return m_raw.empty() ? &kEmpty : m_raw.data();
}

void StandinField::SetString(const char* text, int32_t pos) {
  m_strings[pos] = text ? text : "";
}

void StandinField::SetInt(int32_t value, int32_t pos) { m_ints[pos] = value; }

void StandinField::SetRaw(const void* bytes, int32_t len) {
  m_bHasRaw = true;
  if (!bytes || len <= 0) {
    m_raw.clear();
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  m_raw.assign(p, p + len);
}

std::string StandinField::String(int32_t pos) const {
  auto it = m_strings.find(pos);
  return it == m_strings.end() ? std::string() : it->second;
}

}  // namespace standin
