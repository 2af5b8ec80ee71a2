/*
 * Loads a private copy of the plug-in, wires its component to the services held in the node, and
 * then runs, steps and tears it down. Load resolves the entry points, BringUp uses them to obtain
 * and configure the component, and stepping feeds it queued messages followed by a work pass. The
 * component works with raw pointers to the node's members, so teardown releases it first and
 * unloads the library last.
 */
#include "host_standin/loaded_node.h"

#include <cstdlib>
#include <filesystem>

#include "host_standin/dynlib.h"
#include "runtime/clock.h"

#ifndef OSPF_DEFAULT_PLUGIN
#define OSPF_DEFAULT_PLUGIN "libospf.so"
#endif
// Where the install puts the plug-in, from the programs' folder's parent.
#ifndef OSPF_INSTALLED_PLUGIN
#define OSPF_INSTALLED_PLUGIN "lib/libospf.so"
#endif

namespace standin {

std::string DefaultPluginPath() {
  const char* env = std::getenv("OSPF_PLUGIN");
  if (env && *env) return env;
  // An installed program finds the plug-in installed with it.
  const std::string dir = ProgramDir();
  if (!dir.empty()) {
    std::error_code ec;
    const std::filesystem::path installed =
        std::filesystem::path(dir) / ".." / OSPF_INSTALLED_PLUGIN;
    // With ec passed, a path that cannot be examined counts as absent instead of throwing.
    // Normalizing turns /opt/x/bin/../lib/libospf.so into /opt/x/lib/libospf.so.
    if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal().string();
  }
  return OSPF_DEFAULT_PLUGIN;
}

NodeSetup NodeSetup::From(NodeConfig config) {
  NodeSetup setup;
  setup.serviceName = std::move(config.name);
  setup.pub = std::move(config.pub);
  setup.plugin = std::move(config.plugin);
  return setup;
}

NodeSetup NodeSetup::Named(const std::string& appName, const std::string& appId) {
  NodeSetup setup;
  setup.serviceName = "ospf";
  setup.pub = std::make_unique<ConfigNode>();
  setup.pub->Child("AppInfo")
      .SetAttr("AppName", appName)
      .SetAttr("AppID", appId)
      .SetAttr("SvrName", "svr")
      .SetAttr("SvrID", "1");
  setup.plugin = std::make_unique<ConfigNode>();
  setup.plugin->Child("args");
  return setup;
}

std::unique_ptr<LoadedNode> LoadedNode::Load(const std::string& pluginPath, std::string* error) {
  std::unique_ptr<LoadedNode> node(new LoadedNode());
  if (!node->m_lib.Open(pluginPath, error)) return nullptr;
  node->getInfo = reinterpret_cast<GetOSPFInfoFn>(node->m_lib.Symbol("GetOSPFInfo"));
  node->getInstance = reinterpret_cast<GetOSPFInstanceFn>(node->m_lib.Symbol("GetOSPFInstance"));
  node->init = reinterpret_cast<OSPFInitFn>(node->m_lib.Symbol("OSPFInit"));
  node->getDependService =
      reinterpret_cast<GetOSPFDependServiceFn>(node->m_lib.Symbol("GetOSPFDependService"));
  if (!node->getInfo || !node->getInstance || !node->init || !node->getDependService) {
    if (error) *error = pluginPath + ": an entry point is missing";
    return nullptr;
  }
  return node;
}

std::unique_ptr<LoadedNode> LoadedNode::Create(const std::string& pluginPath, NodeSetup setup,
                                               std::string* error) {
  std::unique_ptr<LoadedNode> node = Load(pluginPath, error);
  // On failure the destructor runs Shutdown, so a component that already exists still gets OnExit
  // and Release before the unload.
  if (node && !node->BringUp(std::move(setup), error)) node.reset();
  return node;
}

LoadedNode::~LoadedNode() { Shutdown(); }

IOspfComponent* LoadedNode::Instantiate() {
  if (m_pComponent) return m_pComponent;
  m_pInstance = getInstance();
  if (!m_pInstance) return nullptr;
  void* out = nullptr;
  // A nonzero answer means success here. The pointer is set back to null before each later query,
  // so an earlier result cannot pass for the next interface.
  if (m_pInstance->QueryInterface(OSPF_IID_COMPONENT, &out) && out)
    m_pComponent = static_cast<IOspfComponent*>(out);
  out = nullptr;
  if (m_pInstance->QueryInterface(OSPF_IID_IOC, &out) && out) m_pIoC = static_cast<IIoC*>(out);
  out = nullptr;
  if (m_pInstance->QueryInterface(OSPF_IID_MANAGER, &out) && out)
    m_pManager = static_cast<IManager*>(out);
  return m_pComponent;
}

bool LoadedNode::BringUp(NodeSetup setup, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  // The setup moves into the node first because SetConfig is given bare pointers into these trees,
  // which have to outlive the call.
  m_setup = std::move(setup);
  if (getInfo(0, &m_info) != 1) return fail("GetOSPFInfo(0) did not answer 1");
  if (!Instantiate()) return fail("GetOSPFInstance gave no component");

  if (!m_pIoC) return fail("the component has no IoC interface");
  if (m_setup.pub) m_pIoC->SetConfig("pub", m_setup.pub.get());
  if (m_setup.plugin) m_pIoC->SetConfig("plugin", m_setup.plugin.get());
  if (m_setup.injectFactory) m_pIoC->SetDependService(OSPF_SID_FACTORY, &m_factory);
  if (m_setup.injectLog) m_pIoC->SetDependService(getDependService(), &m_log);

  if (m_setup.runInit) init(nullptr);
  if (!m_setup.serviceName.empty()) m_pComponent->SetName(m_setup.serviceName.c_str());
  if (m_setup.connectOutput) m_pComponent->SetOutput(&m_output);
  if (!m_pManager) return fail("the component has no management interface");
  return true;
}

int32_t LoadedNode::Start() {
  if (!m_pComponent) return -1;
  // Set before OnStart and whatever it returns, so Shutdown calls OnStop even after a start that
  // reported failure.
  m_bStarted = true;
  return m_pComponent->OnStart();
}

int32_t LoadedNode::Stop() {
  if (!m_pComponent || !m_bStarted) return -1;
  m_bStarted = false;
  return m_pComponent->OnStop();
}

void LoadedNode::ReleaseComponent() {
  if (m_pComponent) m_pComponent->Release();
  m_pComponent = nullptr;
  // The instance, IoC and manager pointers are views of the component and are dropped without a
  // Release of their own.
  m_pInstance = nullptr;
  m_pIoC = nullptr;
  m_pManager = nullptr;
  m_bStarted = false;
}

void LoadedNode::Shutdown() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  // After an earlier ReleaseComponent this is null, so OnStop and OnExit are skipped and the
  // library is just unloaded.
  if (m_pComponent) {
    if (m_bStarted) m_pComponent->OnStop();
    m_pComponent->OnExit();
  }
  ReleaseComponent();
  m_lib.Close();
}

int LoadedNode::DrainQueue() {
  // The -1 sets "cannot step" apart from 0, "nothing queued"; Step passes it on and Drive stops at
  // it.
  if (!m_pComponent || !orvek::IsVirtualClock()) return -1;
  MessageQueue* queue = Queue();
  if (!queue) return 0;
  int handled = 0;
  // Runs until the queue gives null, so messages that DealMessage adds to it are handled and
  // counted in the same call.
  while (IEsbMessage* msg = queue->Get(0, nullptr, 0)) {
    m_pComponent->DealMessage(msg);
    msg->Release();
    ++handled;
  }
  return handled;
}

int LoadedNode::Step() {
  const int handled = DrainQueue();
  if (handled < 0) return handled;
  m_pComponent->OSPFWork();
  return handled;
}

void LoadedNode::Drive(int passes, uint32_t msPerPass) {
  for (int i = 0; i < passes; ++i) {
    if (Step() < 0) return;
    // Time moves after the step: Drive(3, 100) steps at 0, 100 and 200 ms from the start and
    // leaves the clock at 300.
    orvek::AdvanceVirtualTime(msPerPass);
  }
}

int32_t LoadedNode::Post(IEsbMessage* msg, IKnown* sender) {
  if (!m_pComponent) {
    // The caller's reference is consumed on this path too, so callers must not release the message
    // after a -1.
    if (msg) msg->Release();
    return -1;
  }
  return m_pComponent->PostMessage(msg, sender ? sender : &m_output);
}

}  // namespace standin
