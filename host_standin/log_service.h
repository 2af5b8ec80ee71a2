// The stand-in log service: records every Log call and can print them.
//
// Thread safety: Log and the readers may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/log.h"

namespace standin {

struct LogRecord {
  std::string function;
  int32_t code = 0;
  std::optional<std::string> text1;  // nullopt: the plug-in passed null
  std::optional<std::string> text2;
};

// "code function [text1] [text2]" on one line.
std::string FormatLogRecord(const LogRecord& rec);

class LogService final : public ILog {
 public:
  LogService() = default;
  LogService(const LogService&) = delete;
  LogService& operator=(const LogService&) = delete;

  // IKnown: owned by the host, counts are nominal.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  void Log(const char* function, int32_t code, const char* text1, const char* text2) override;

  std::vector<LogRecord> Records() const;
  size_t Count() const;
  size_t CountCode(int32_t code) const;
  // Records with that code (and that function name, when given).
  std::vector<LogRecord> WithCode(int32_t code, const char* function = nullptr) const;
  void Clear();
  void Print(std::ostream& out) const;
  // Also writes every new record to `out` as it arrives (null: stop).
  void SetEcho(std::ostream* out);
  // Hands every new record to `sink` as it arrives (empty: stop); with
  // keep false the records are not kept, as a long-running host needs.
  void SetSink(std::function<void(const LogRecord&)> sink, bool keep);

 private:
  mutable std::mutex m_mutex;
  std::vector<LogRecord> m_records;
  std::ostream* m_pEcho = nullptr;
  std::function<void(const LogRecord&)> m_sink;
  bool m_bKeep = true;
};

}  // namespace standin
