// The stand-in output service: the bus side of a component's SetOutput.
// Every message the component sends goes to a handler (the bus), or, with
// no handler, is kept here for inspection.
//
// Ownership: PostMessage returning 0 takes the message (the handler, or
// this object, now holds the sender's reference); nonzero leaves it with
// the sender, which releases it.
// Thread safety: every operation may be called from any thread; the handler
// is called without a lock held and may run on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/message_service.h"

namespace standin {

class OutputService final : public IMessageService {
 public:
  // Returns 0 when it took the message.
  using Handler = std::function<int32_t(IEsbMessage* msg, IKnown* sender)>;

  explicit OutputService(std::string name = "bus");
  ~OutputService();  // releases the kept messages
  OutputService(const OutputService&) = delete;
  OutputService& operator=(const OutputService&) = delete;

  // IKnown: owned by the host, counts are nominal.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  int32_t PostMessage(IEsbMessage* msg, IKnown* sender) override;
  int32_t SetOutput(IMessageService* service) override;  // recorded
  int32_t SetInput(IMessageService* service) override;   // recorded
  int32_t Bypass() override { return 0; }
  const char* GetName() override { return m_name.c_str(); }
  void SetName(const char* name) override;
  int32_t GetTypeCode() override { return 0; }
  int32_t Reserved1() override { return 0; }
  int32_t Reserved2() override { return 0; }

  void SetHandler(Handler handler);
  // While on, PostMessage returns 1 and takes nothing.
  void SetRefuse(bool refuse);

  // Messages kept (no handler), oldest first; valid until taken or cleared.
  std::vector<IEsbMessage*> Kept() const;
  size_t KeptCount() const;
  // Hands the kept messages to the caller, who releases them.
  std::vector<IEsbMessage*> TakeKept();
  void ClearKept();

  int64_t PostCalls() const;
  int64_t Refused() const;
  IKnown* LastSender() const;
  IMessageService* LastSetOutput() const;
  IMessageService* LastSetInput() const;
  int SetOutputCalls() const;
  int SetInputCalls() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_name;
  Handler m_handler;
  bool m_bRefuse = false;
  std::vector<IEsbMessage*> m_kept;
  int64_t m_nPosts = 0;
  int64_t m_nRefused = 0;
  IKnown* m_pLastSender = nullptr;
  IMessageService* m_pLastOutput = nullptr;
  IMessageService* m_pLastInput = nullptr;
  int m_nSetOutput = 0;
  int m_nSetInput = 0;
};

}  // namespace standin
