/*
 * Implements reference-counted messages whose fields are found by tag, first in a small array
 * inside the object, then in an overflow list. Create hands out a message holding one reference;
 * the Release that brings the count to zero either parks the object in the releasing thread's
 * spare list or deletes it. The process-wide census covers the time between those two calls, so
 * parked spares are not counted.
 */
#include "host_standin/message.h"

#include <cstring>
#include <new>
#include <utility>

namespace standin {

namespace {

std::atomic<int64_t> g_live{0};

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_ASAN 1
#endif
#endif
// Released messages are kept for reuse, except under AddressSanitizer,
// which must see every use after Release, and on Windows, where MinGW runs
// thread_local destructors after the thread's storage is gone (and no
// simulated bus runs there).
#if !defined(STANDIN_ASAN) && !defined(_WIN32)
#define STANDIN_SPARES 1
constexpr size_t kMaxSpare = 1024;
#endif

}  // namespace

#ifdef STANDIN_SPARES
// Released messages kept for reuse by the thread that released them: a
// simulated bus makes and drops millions, each a sizeable allocation.
class StandinMessage::SpareList {
 public:
  ~SpareList() {
    for (StandinMessage* m : m_list) delete m;
  }
  StandinMessage* Take() {
    if (m_list.empty()) return nullptr;
    StandinMessage* m = m_list.back();
    m_list.pop_back();
    return m;
  }
  // False when the list is full (or cannot grow): the caller frees it.
  bool Keep(StandinMessage* m) {
    // The cap bounds what one thread can hoard; a message turned away here still belongs to the
    // caller.
    if (m_list.size() >= kMaxSpare) return false;
    try {
      m_list.push_back(m);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  std::vector<StandinMessage*> m_list;
};

namespace {
thread_local StandinMessage::SpareList t_spare;
}  // namespace
#endif

StandinMessage::StandinMessage() = default;
StandinMessage::~StandinMessage() = default;

StandinMessage* StandinMessage::Create() {
  StandinMessage* m = nullptr;
#ifdef STANDIN_SPARES
  m = t_spare.Take();
#endif
  // A new object starts at one reference through its member initializer and a spare was set to one
  // by Reset, so both paths give the same state.
  if (m == nullptr) m = new (std::nothrow) StandinMessage();
  if (m != nullptr) g_live.fetch_add(1);
  return m;
}

void StandinMessage::Reset() {
  m_nRefs.store(1);
  // Used slots are emptied now because Add later hands out a slot without clearing it.
  for (int i = 0; i < m_nInline; ++i) m_aFields[i].Clear();
  m_nInline = 0;
  m_more.clear();
  m_nHeadCalls = 0;
  m_nHeadWhich = 0;
  m_nHeadType = 0;
  m_answers.clear();
}

int64_t StandinMessage::LiveCount() { return g_live.load(); }

int32_t StandinMessage::QueryInterface(const char* id, void** out) {
  // The pointer goes out without an added reference, so a successful query does not have to be
  // balanced by a Release. On a mismatch *out is left untouched.
  if (id && out && strcmp(id, kStandinMessageId) == 0) {
    *out = this;
    return 1;
  }
  return 0;
}

int32_t StandinMessage::AddRef() { return m_nRefs.fetch_add(1) + 1; }

int32_t StandinMessage::Release() {
  int32_t left = m_nRefs.fetch_sub(1) - 1;
  if (left == 0) {
    g_live.fetch_sub(1);
#ifdef STANDIN_SPARES
    // Resetting before parking means Take can return a spare as it is. Once Keep succeeds the list
    // owns the object, so only the local count is used afterwards.
    Reset();
    if (t_spare.Keep(this)) return left;
#endif
    delete this;
  }
  return left;
}

std::vector<int32_t> StandinMessage::Tags() const {
  // Add turns to m_more only when the array is full, so array first, overflow second is the order
  // of creation.
  std::vector<int32_t> tags(m_aTags, m_aTags + m_nInline);
  for (const auto& [tag, field] : m_more) tags.push_back(tag);
  return tags;
}

const StandinField* StandinMessage::Find(int32_t tag) const {
  for (int i = 0; i < m_nInline; ++i) {
    if (m_aTags[i] == tag) return &m_aFields[i];
  }
  for (const auto& [at, field] : m_more) {
    if (at == tag) return field.get();
  }
  return nullptr;
}

// The tag must not be present yet: Find stops at the first match, so a second field with the same
// tag could not be reached. GetItem checks this, and Clone fills an empty message from tags that
// are already distinct.
StandinField* StandinMessage::Add(int32_t tag) {
  if (m_nInline < kInlineFields) {
    m_aTags[m_nInline] = tag;
    return &m_aFields[m_nInline++];
  }
  // The seventh field is the first to land here. When the vector grows it moves the owning
  // pointers, not the fields, so pointers given out earlier stay valid.
  m_more.emplace_back(tag, std::make_unique<StandinField>());
  return m_more.back().second.get();
}

StandinField* StandinMessage::GetItem(int32_t tag) {
  StandinField* field = Field(tag);
  return field != nullptr ? field : Add(tag);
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
  return const_cast<StandinField*>(std::as_const(*this).Find(tag));
}

StandinMessage* StandinMessage::Clone() const {
  StandinMessage* copy = Create();
  if (!copy) return nullptr;
  // Copying through Add in the source's order gives the clone the same Tags() sequence.
  for (int i = 0; i < m_nInline; ++i) *copy->Add(m_aTags[i]) = m_aFields[i];
  for (const auto& [tag, field] : m_more) *copy->Add(tag) = *field;
  return copy;
}

StandinMessage* AsStandin(IEsbMessage* msg) {
  void* out = nullptr;
  if (!msg || !msg->QueryInterface(kStandinMessageId, &out)) return nullptr;
  // The cast back from void* is valid because QueryInterface stored a StandinMessage pointer, not
  // one to a base class.
  return static_cast<StandinMessage*>(out);
}

}  // namespace standin
