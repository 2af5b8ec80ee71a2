/*
 * Joins the plug-in to the daemon's thread in both directions. Outbound, OnOutput runs on the
 * component's threads, copies each packet into the outbox and raises the eventfd; TakeOutgoing
 * empties both on the daemon's side. Inbound, Deliver and the neighbour calls post messages to the
 * node. Create must succeed before Start, and what the component sends during Stop can still be
 * fetched until the host is destroyed.
 */
#include "daemon/plugin_host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

#include "daemon/log.h"
#include "daemon/message_fields.h"
#include "host_standin/bus_messages.h"
#include "host_standin/mgr_request.h"

namespace busd {

const char* PacketTypeName(int type) {
  static const char* const kNames[] = {"other", "ddp", "ddpack", "lsr", "lsu", "lsack"};
  return type >= 1 && type <= 5 ? kNames[type] : kNames[0];
}

// The type is the packet's second byte, so at least two bytes are needed. Bytes {2, 4} give 4,
// "lsu"; {2, 9} is out of range and, with no other packet field, gives 0.
int PacketTypeOf(const std::vector<FieldValue>& fields) {
  for (const FieldValue& f : fields) {
    if (f.tag != kTagPacket) continue;
    const auto* raw = std::get_if<std::vector<uint8_t>>(&f.value);
    if (raw && raw->size() >= 2 && (*raw)[1] >= 1 && (*raw)[1] <= 5) return (*raw)[1];
  }
  return 0;
}

std::unique_ptr<PluginHost> PluginHost::Create(const std::string& pluginPath,
                                               standin::NodeConfig config, std::string* error) {
  std::unique_ptr<PluginHost> host(new PluginHost());
  host->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (host->m_wakeFd < 0) {
    *error = "eventfd failed";
    return nullptr;
  }
  host->m_node = standin::LoadedNode::Load(pluginPath, error);
  if (!host->m_node) return nullptr;
  host->m_node->Log().SetSink(
      [](const standin::LogRecord& rec) { LogInfo("plugin-log " + standin::FormatLogRecord(rec)); },
      false);
  PluginHost* self = host.get();
  // The handler is set before BringUp so that messages sent while the component comes up are
  // caught. It holds a plain pointer to the host, which is why the destructor removes it.
  host->m_node->Output().SetHandler(
      [self](IEsbMessage* msg, IKnown*) { return self->OnOutput(msg); });
  if (!host->m_node->BringUp(standin::NodeSetup::From(std::move(config)), error)) return nullptr;
  return host;
}

// The order matters: the component is stopped first, then the handler is detached and the node
// freed. The descriptor is closed last because OnOutput writes to it. The null and -1 tests cover
// a host whose Create failed halfway.
PluginHost::~PluginHost() {
  Stop();
  if (m_node) m_node->Output().SetHandler(nullptr);
  m_node.reset();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool PluginHost::Start(std::string* error) {
  if (m_node->Start() != 0 || !m_node->IsStarted()) {
    *error = "OnStart refused";
    return false;
  }
  return true;
}

void PluginHost::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopped) return;
    m_bStopped = true;
  }
  // Called with the lock released: what the component sends while stopping passes through
  // OnOutput, which takes the same mutex and would deadlock.
  if (m_node) m_node->Shutdown();
}

// Owns the message it is given and releases it on every path, so whatever is needed later is
// copied out first.
int32_t PluginHost::OnOutput(IEsbMessage* msg) {
  standin::StandinMessage* m = standin::AsStandin(msg);
  if (!m) {
    msg->Release();
    return 0;
  }
  const int32_t type = m->Type();
  if (type == kMsgRegister) {
    msg->Release();
    m_node->Post(standin::MakeRegisterConfirm());
    return 0;
  }
  if (type != kMsgPacket) {
    LogDebug("plugin sent a message of type " + std::to_string(type) + "; not carried");
    msg->Release();
    return 0;
  }
  Outgoing out;
  out.to = m->GetItem(kTagPeer)->GetString(0);
  out.fields = FieldsOf(*m);
  out.packetType = PacketTypeOf(out.fields);
  msg->Release();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // PacketTypeOf returns 0 to 5, which fits the six counters.
    ++m_sent[static_cast<size_t>(out.packetType)];
    m_outbox.push_back(std::move(out));
  }
  // Written after the push, so a reader woken by it finds the packet in the outbox.
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
  return 0;
}

std::vector<Outgoing> PluginHost::TakeOutgoing() {
  uint64_t count;
  // The wake count is cleared before the swap. A packet added in between is taken now and costs at
  // most one wake-up with an empty outbox; in the reverse order its wake-up would be lost and the
  // packet left lying.
  [[maybe_unused]] ssize_t n = read(m_wakeFd, &count, sizeof count);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Outgoing> out;
  out.swap(m_outbox);
  return out;
}

PacketCounts PluginHost::SentCounts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sent;
}

void PluginHost::NeighbourUp(const std::string& name, const std::string& pluginType, int32_t role) {
  m_node->Post(standin::MakeNeighbourEvent(name.c_str(), pluginType.c_str(), role, false));
}

void PluginHost::NeighbourDown(const std::string& name) {
  m_node->Post(standin::MakeNeighbourEvent(name.c_str(), "", 0, true));
}

void PluginHost::Deliver(const std::string& from, const std::vector<FieldValue>& fields) {
  standin::StandinMessage* msg = MessageOf(fields);
  if (!msg) return;
  // Overwrites whatever peer name the fields carried with the name the caller gives.
  msg->GetItem(kTagPeer)->SetString(from.c_str(), 0);
  m_node->Post(msg);
}

std::vector<RouteAnswer> PluginHost::QueryRoute(const std::string& dest, uint16_t capacity) {
  std::vector<TRouteEntry> entries(capacity);
  uint16_t count = capacity;
  m_node->Component()->QueryRoute(dest.c_str(), entries.data(), &count);
  std::vector<RouteAnswer> out;
  // The count is bounded by capacity again in case more entries are reported than there was room
  // for. Names are read with strnlen because one that fills szName has no terminator.
  for (uint16_t i = 0; i < count && i < capacity; ++i)
    out.push_back({std::string(entries[i].szName, strnlen(entries[i].szName, sizeof entries[i].szName)),
                   entries[i].byFlag});
  return out;
}

std::string PluginHost::FirstHop(const std::string& dest) {
  TRouteEntry entry{};
  uint16_t count = 1;
  m_node->Component()->QueryRoute(dest.c_str(), &entry, &count);
  if (count == 0) return std::string();
  return std::string(entry.szName, strnlen(entry.szName, sizeof entry.szName));
}

MgmtCall PluginHost::CallFunction(uint32_t id) {
  MgmtCall call;
  standin::MgrRequest request = standin::MgrRequest::ForFunction(static_cast<int32_t>(id));
  call.result = m_node->Manager()->CallFunc(&request, &call.answer);
  return call;
}

}  // namespace busd
