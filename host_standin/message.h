// A stand-in reference-counted bus message: fields by tag, and a record of
// the SetHead and SetAnswer calls made on it.
//
// Thread safety: AddRef/Release and creation may happen on any thread (the
// count and the census are atomic); fields are used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/bus.h"
#include "host_standin/field.h"

namespace standin {

// Answered by QueryInterface of a stand-in message with the object itself.
inline constexpr const char* kStandinMessageId = "standin.message";

class StandinMessage final : public IEsbMessage {
 public:
  // A new message holding one reference; null when memory is short.
  static StandinMessage* Create();
  // Messages alive in the process (created and not yet released for good).
  static int64_t LiveCount();

  StandinMessage(const StandinMessage&) = delete;
  StandinMessage& operator=(const StandinMessage&) = delete;

  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;  // frees the message at 0; returns the new count

  StandinField* GetItem(int32_t tag) override;  // creates an empty field when absent
  void SetAnswer(const int32_t* value) override;
  // Records the head and writes `type` into field 5 position 0.
  void SetHead(int32_t which, int32_t type) override;

  // Host side.
  int32_t Type();  // field 5 position 0 (0 when absent)
  StandinField* Field(int32_t tag);  // null when absent; creates nothing
  bool HasField(int32_t tag) const { return Find(tag) != nullptr; }
  // Tags of the fields present, in the order they were first written.
  std::vector<int32_t> Tags() const;
  int HeadCalls() const { return m_nHeadCalls; }
  int32_t HeadWhich() const { return m_nHeadWhich; }
  int32_t HeadType() const { return m_nHeadType; }
  // One entry per SetAnswer call: the value, or nullopt for a null pointer.
  const std::vector<std::optional<int32_t>>& Answers() const { return m_answers; }
  int32_t RefCount() const { return m_nRefs.load(); }
  // A deep copy of fields (not of the head or answer record), one reference.
  StandinMessage* Clone() const;

  // What a thread keeps of the messages it released, for reuse.
  class SpareList;

 private:
  StandinMessage();
  ~StandinMessage();
  // As Create leaves a message: one reference, no fields, no records.
  void Reset();

  const StandinField* Find(int32_t tag) const;
  StandinField* Add(int32_t tag);

  std::atomic<int32_t> m_nRefs{1};
  // Fields by tag: the first few inside the message (a bus message carries
  // five or so), any more in allocations of their own. A field stays where
  // it is while its message lives.
  static constexpr int kInlineFields = 6;
  int m_nInline = 0;
  int32_t m_aTags[kInlineFields] = {};
  StandinField m_aFields[kInlineFields];
  std::vector<std::pair<int32_t, std::unique_ptr<StandinField>>> m_more;
  int m_nHeadCalls = 0;
  int32_t m_nHeadWhich = 0;
  int32_t m_nHeadType = 0;
  std::vector<std::optional<int32_t>> m_answers;
};

// The stand-in behind a message, or null when it is another host's object.
StandinMessage* AsStandin(IEsbMessage* msg);

}  // namespace standin
