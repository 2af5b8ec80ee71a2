#include "host_standin/message.h"

#include <cstring>
#include <new>

namespace standin {

namespace {
std::atomic<int64_t> g_live{0};
}  // namespace

StandinMessage::StandinMessage() { g_live.fetch_add(1); }
StandinMessage::~StandinMessage() { g_live.fetch_sub(1); }

StandinMessage* StandinMessage::Create() { return new (std::nothrow) StandinMessage(); }

int64_t StandinMessage::LiveCount() { return g_live.load(); }

int32_t StandinMessage::QueryInterface(const char* id, void** out) {
  if (id && out && strcmp(id, kStandinMessageId) == 0) {
    *out = this;
    return 1;
  }
  return 0;
}

int32_t StandinMessage::AddRef() { return m_nRefs.fetch_add(1) + 1; }

int32_t StandinMessage::Release() {
  int32_t left = m_nRefs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

IEsbField* StandinMessage::GetItem(int32_t tag) {
  auto& slot = m_fields[tag];
  if (!slot) slot = std::make_unique<StandinField>();
  return slot.get();
}

void StandinMessage::SetAnswer(const int32_t* value) {
  if (value)
    m_answers.emplace_back(*value);
  else
    m_answers.emplace_back(std::nullopt);
}

void StandinMessage::SetHead(int32_t which, int32_t type) {
  ++m_nHeadCalls;
  m_nHeadWhich = which;
  m_nHeadType = type;
  GetItem(kTagType)->SetInt(type, 0);
}

int32_t StandinMessage::Type() {
  StandinField* f = Field(kTagType);
  return f ? f->GetInt(0) : 0;
}

StandinField* StandinMessage::Field(int32_t tag) {
  auto it = m_fields.find(tag);
  return it == m_fields.end() ? nullptr : it->second.get();
}

StandinMessage* StandinMessage::Clone() const {
  StandinMessage* copy = Create();
  if (!copy) return nullptr;
  for (const auto& [tag, field] : m_fields)
    copy->m_fields[tag] = std::make_unique<StandinField>(*field);
  return copy;
}

StandinMessage* AsStandin(IEsbMessage* msg) {
  void* out = nullptr;
  if (!msg || !msg->QueryInterface(kStandinMessageId, &out)) return nullptr;
  return static_cast<StandinMessage*>(out);
}

}  // namespace standin
