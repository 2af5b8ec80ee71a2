// Bus messages for the receive-path fuzzer: what the plug-in reads of an
// arriving message, held without the stand-in's bookkeeping, and outgoing
// messages that check what the plug-in writes into them and keep nothing.
//
// A message is a heap object with a real reference count, so that a
// release too many or a use after the last release is the sanitizer's to
// see. An arriving packet's bytes sit in an allocation of exactly their
// size; an outgoing packet must pass the frame checks a peer applies.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSPF_FUZZ_ASAN 1
#include <sanitizer/asan_interface.h>
#endif
#endif

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/bus.h"
#include "ospf/packet_read.h"

namespace receivefuzz {

inline void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// What a peer's dispatch checks of a packet before any handler sees it.
inline void RequireSendable(const uint8_t* bytes, uint32_t len) {
  PacketView v;
  Require(ReadPacketHeader(bytes, len, &v));
  char name[kCheckNameBuf] = {};
  switch (v.type) {
    case PKT_DDP: Require(CheckDDP(v.body, v.bodyLen, v.count, v.version, name) == 0); break;
    case PKT_DDPACK: Require(v.count <= kMaxCount); break;
    case PKT_LSU: Require(CheckLSU(v.body, v.bodyLen, v.count, v.version, name) == 0); break;
    default: Require(CheckLSR(v.body, v.bodyLen, v.count, v.version, name) == 0); break;
  }
}

class LeanField final : public IEsbField {
 public:
  static constexpr int kPositions = 3;

  int32_t QueryInterface(const char*, void**) override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  const char* GetString(int32_t pos) override {
    return pos >= 0 && pos < kPositions && m_str[pos] != nullptr ? m_str[pos] : "";
  }
  int32_t GetInt(int32_t pos) override { return pos >= 0 && pos < kPositions ? m_int[pos] : 0; }
  const void* GetRaw(int32_t* len, int32_t) override {
    if (len != nullptr) *len = m_len;
    return m_raw.get();
  }
  // From the plug-in: an outgoing name, checked to end within its field.
  void SetString(const char* text, int32_t) override {
    Require(text != nullptr && memchr(text, 0, 261) != nullptr);
  }
  void SetInt(int32_t value, int32_t pos) override {
    if (pos >= 0 && pos < kPositions) m_int[pos] = value;
  }
  // From the plug-in: an outgoing packet, readable to its end and sendable.
  void SetRaw(const void* bytes, int32_t len) override {
    Require(bytes != nullptr && len > 0);
#ifdef OSPF_FUZZ_ASAN
    Require(__asan_region_is_poisoned(const_cast<void*>(bytes), static_cast<size_t>(len)) == nullptr);
#endif
    RequireSendable(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(len));
  }

  // From the harness: strings must outlive the message.
  void Text(const char* text, int32_t pos) { m_str[pos] = text; }
  void Bytes(const uint8_t* bytes, size_t n) {
    m_raw.reset(new uint8_t[n != 0 ? n : 1]);
    if (n != 0) memcpy(m_raw.get(), bytes, n);
    m_len = static_cast<int32_t>(n);
  }

 private:
  const char* m_str[kPositions] = {};
  int32_t m_int[kPositions] = {};
  std::unique_ptr<uint8_t[]> m_raw;
  int32_t m_len = 0;
};

class LeanMessage final : public IEsbMessage {
 public:
  static LeanMessage* Typed(int32_t type) {
    LeanMessage* m = new LeanMessage;
    m->Item(kTagType).SetInt(type, 0);
    return m;
  }
  LeanMessage(const LeanMessage&) = delete;
  LeanMessage& operator=(const LeanMessage&) = delete;

  int32_t QueryInterface(const char*, void**) override { return 0; }
  int32_t AddRef() override { return ++m_refs; }
  int32_t Release() override {
    Require(m_refs > 0);
    int32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  IEsbField* GetItem(int32_t tag) override { return &Item(tag); }
  void SetAnswer(const int32_t*) override {}
  void SetHead(int32_t, int32_t type) override { Item(kTagType).SetInt(type, 0); }

  LeanField& Item(int32_t tag) {
    switch (tag) {
      case kTagType: return m_fields[0];
      case kTagPacket: return m_fields[1];
      case kTagGroup: return m_fields[2];
      case kTagPeer: return m_fields[3];
      case kTagNames: return m_fields[4];
      case kTagRole: return m_fields[5];
      case kTagNbrEvent: return m_fields[6];
      default: return m_fields[7];  // written, never read
    }
  }

 private:
  LeanMessage() = default;
  ~LeanMessage() = default;

  int32_t m_refs = 1;
  LeanField m_fields[8];
};

class LeanFactory final : public IEsbMessageFactory {
 public:
  int32_t QueryInterface(const char*, void**) override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  // No queue: the harness hands every message to DealMessage itself.
  IEsbMessageQueue* CreateQueue() override { return nullptr; }
  IEsbMessage* CreateMessage() override { return LeanMessage::Typed(0); }
};

}  // namespace receivefuzz
