#include "host_standin/field.h"

namespace standin {

int32_t StandinField::QueryInterface(const char*, void**) { return 0; }

namespace {

// Raw storage: what SetRaw reserves at least, and what Clear keeps at most.
constexpr size_t kRawReserve = 1024;
constexpr size_t kRawKeepMax = 4096;

// The value at `pos` in a flat list of (position, value), or null.
template <class Pairs>
auto Lookup(Pairs& pairs, int32_t pos) -> decltype(&pairs.front().second) {
  for (auto& entry : pairs) {
    if (entry.first == pos) return &entry.second;
  }
  return nullptr;
}

}  // namespace

const char* StandinField::GetString(int32_t pos) {
  const std::string* text = Lookup(m_strings, pos);
  return text != nullptr ? text->c_str() : "";
}

int32_t StandinField::GetInt(int32_t pos) {
  const int32_t* value = Lookup(m_ints, pos);
  return value != nullptr ? *value : 0;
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
  const char* value = text ? text : "";
  if (std::string* old = Lookup(m_strings, pos)) {
    old->assign(value);
    return;
  }
  m_strings.emplace_back(pos, value);
}

void StandinField::SetInt(int32_t value, int32_t pos) {
  if (int32_t* old = Lookup(m_ints, pos)) {
    *old = value;
    return;
  }
  m_ints.emplace_back(pos, value);
}

void StandinField::SetRaw(const void* bytes, int32_t len) {
  m_bHasRaw = true;
  if (!bytes || len <= 0) {
    m_raw.clear();
    return;
  }
  // Storage for a usual packet at least: a field reused from a spare
  // message then takes the next one without allocating.
  const auto n = static_cast<size_t>(len);
  if (m_raw.capacity() < n) {
    m_raw.clear();
    m_raw.reserve(n > kRawReserve ? n : kRawReserve);
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  m_raw.assign(p, p + len);
}

std::vector<uint8_t> StandinField::TakeRaw(std::vector<uint8_t> storage) {
  m_bHasRaw = false;
  storage.clear();
  storage.swap(m_raw);
  return storage;
}

void StandinField::AdoptRaw(std::vector<uint8_t>& bytes) {
  m_bHasRaw = true;
  m_raw.swap(bytes);
  bytes.clear();
}

void StandinField::Clear() {
  m_strings.clear();
  m_ints.clear();
  // A large packet's bytes are given back rather than kept for the next one.
  if (m_raw.capacity() > kRawKeepMax) {
    std::vector<uint8_t>().swap(m_raw);
  } else {
    m_raw.clear();
  }
  m_bHasRaw = false;
}

std::string StandinField::String(int32_t pos) const {
  const std::string* text = Lookup(m_strings, pos);
  return text != nullptr ? *text : std::string();
}

}  // namespace standin
