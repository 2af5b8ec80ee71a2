/*
 * Collects log calls as records that can be echoed, passed to a sink and kept for later queries.
 * One mutex covers the records and both outputs, so lines from different threads do not
 * interleave, and queries return copies.
 */
#include "host_standin/log_service.h"

#include <cstring>

namespace standin {

std::string FormatLogRecord(const LogRecord& rec) {
  // Code 12 from "Start" with only a second text "b" gives "12 Start [b]"; a null text leaves no
  // empty brackets.
  std::string line = std::to_string(rec.code) + " " + rec.function;
  if (rec.text1) line += " [" + *rec.text1 + "]";
  if (rec.text2) line += " [" + *rec.text2 + "]";
  return line;
}

int32_t LogService::QueryInterface(const char*, void**) { return 0; }

void LogService::Log(const char* function, int32_t code, const char* text1, const char* text2) {
  LogRecord rec;
  rec.function = function ? function : "";
  rec.code = code;
  if (text1) rec.text1 = text1;
  if (text2) rec.text2 = text2;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pEcho) *m_pEcho << "log: " << FormatLogRecord(rec) << '\n';
  // The sink runs with the mutex held, so it must not call back into this service, or it would
  // deadlock.
  if (m_sink) m_sink(rec);
  if (m_bKeep) m_records.push_back(std::move(rec));
}

std::vector<LogRecord> LogService::Records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

size_t LogService::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

// WithCode takes the lock, so it must not be held here.
size_t LogService::CountCode(int32_t code) const { return WithCode(code).size(); }

std::vector<LogRecord> LogService::WithCode(int32_t code, const char* function) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<LogRecord> out;
  for (const LogRecord& rec : m_records)
    if (rec.code == code && (!function || rec.function == function)) out.push_back(rec);
  return out;
}

void LogService::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
}

void LogService::Print(std::ostream& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const LogRecord& rec : m_records) out << FormatLogRecord(rec) << '\n';
}

void LogService::SetSink(std::function<void(const LogRecord&)> sink, bool keep) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = std::move(sink);
  // Turning keep off leaves the records already stored in place.
  m_bKeep = keep;
}

void LogService::SetEcho(std::ostream* out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pEcho = out;
}

}  // namespace standin
