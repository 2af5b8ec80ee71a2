// A field of a stand-in bus message: texts and integers by position, and
// one raw byte string.
//
// A message carries a handful of fields, each with a value or two at low
// positions, and a simulated bus makes millions of them: positions live in
// small flat lists, searched in order, which allocate at most once each.
//
// Thread safety: none; a message (and its fields) is used by one thread at
// a time, like the host's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/bus.h"

namespace standin {

class StandinField final : public IEsbField {
 public:
  StandinField() = default;
  StandinField(const StandinField&) = default;
  StandinField& operator=(const StandinField&) = default;

  // IKnown: a field lives and dies with its message.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  const char* GetString(int32_t pos) override;             // "" when absent
  int32_t GetInt(int32_t pos) override;                    // 0 when absent
  const void* GetRaw(int32_t* len, int32_t pos) override;  // null, *len 0 when absent
  void SetString(const char* text, int32_t pos) override;  // null stores ""
  void SetInt(int32_t value, int32_t pos) override;
  void SetRaw(const void* bytes, int32_t len) override;    // len <= 0 or null: empty

  // Host side.
  bool HasRaw() const { return m_bHasRaw; }
  const std::vector<uint8_t>& Raw() const { return m_raw; }
  // The raw bytes moved out without a copy, so that a bus hands a packet
  // on as it is; the field is left without raw bytes, and with `storage`
  // (emptied) to write the next ones into.
  std::vector<uint8_t> TakeRaw(std::vector<uint8_t> storage = {});
  // SetRaw with the bytes in `bytes`, moved in without a copy; `bytes` is
  // left with the storage the field held before, emptied, for reuse.
  void AdoptRaw(std::vector<uint8_t>& bytes);
  std::string String(int32_t pos) const;  // "" when absent
  // Values by position, in the order they were first written.
  const std::vector<std::pair<int32_t, std::string>>& Strings() const { return m_strings; }
  const std::vector<std::pair<int32_t, int32_t>>& Ints() const { return m_ints; }
  bool Empty() const { return m_strings.empty() && m_ints.empty() && !m_bHasRaw; }
  // Empties the field for reuse, keeping small storage.
  void Clear();

 private:
  std::vector<std::pair<int32_t, std::string>> m_strings;
  std::vector<std::pair<int32_t, int32_t>> m_ints;
  std::vector<uint8_t> m_raw;
  bool m_bHasRaw = false;
};

}  // namespace standin
