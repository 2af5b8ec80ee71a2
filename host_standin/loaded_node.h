// LoadedNode: one independent copy of the plug-in library in this process,
// with its own host services, brought up in the host's order:
//
//   Load:     copy and load the library, resolve the four entry points.
//   BringUp:  GetOSPFInfo(0), GetOSPFInstance, QueryInterface for the IoC,
//             SetConfig "pub"/"plugin", SetDependService factory/log,
//             OSPFInit, then SetName and SetOutput on the component.
//   Start:    OnStart.
//   Shutdown: OnStop (when started), OnExit, Release, unload.
//
// Under the virtual clock (runtime/clock.h) no thread of the component
// runs; the host steps it with Step/Drive: every queued message goes to
// DealMessage (and is released), then one OSPFWork pass.
//
// Thread safety: lifecycle calls and stepping from one host thread; Post
// from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/ioc.h"
#include "host/manager.h"
#include "host/message_service.h"
#include "host/plugin_entry.h"
#include "host_standin/config_node.h"
#include "host_standin/dynlib.h"
#include "host_standin/factory.h"
#include "host_standin/log_service.h"
#include "host_standin/message.h"
#include "host_standin/output_service.h"

namespace standin {

// The plug-in to load: $OSPF_PLUGIN, else the one installed beside the
// running program (its folder's ../lib), else the one this build produced.
std::string DefaultPluginPath();

struct NodeSetup {
  std::string serviceName;              // SetName; empty: not called
  std::unique_ptr<ConfigNode> pub;      // null: SetConfig("pub") not called
  std::unique_ptr<ConfigNode> plugin;   // null: SetConfig("plugin") not called
  bool injectFactory = true;
  bool injectLog = true;
  bool connectOutput = true;            // SetOutput with the node's output
  bool runInit = true;                  // OSPFInit

  static NodeSetup From(NodeConfig config);
  // pub with AppInfo {AppName, AppID, SvrName "svr", SvrID "1"} and an
  // empty "plugin" → "args" node.
  static NodeSetup Named(const std::string& appName, const std::string& appId);
};

class LoadedNode {
 public:
  // A fresh copy of the library with its entry points; no component yet.
  // Null, with the reason in *error, when loading fails.
  static std::unique_ptr<LoadedNode> Load(const std::string& pluginPath, std::string* error);
  // Load and BringUp.
  static std::unique_ptr<LoadedNode> Create(const std::string& pluginPath, NodeSetup setup,
                                            std::string* error);
  ~LoadedNode();  // Shutdown()
  LoadedNode(const LoadedNode&) = delete;
  LoadedNode& operator=(const LoadedNode&) = delete;

  // REQUIRES: loaded, not yet brought up. False, with the reason, when an
  // entry point answers unexpectedly (the component may then exist).
  bool BringUp(NodeSetup setup, std::string* error);
  int32_t Start();  // OnStart; REQUIRES: brought up
  // OnStop (when started), OnExit, Release, unload. Safe to call twice.
  void Shutdown();
  // OnStop only (the component stays); REQUIRES: started.
  int32_t Stop();
  // The component's Release alone, without OnStop or OnExit (as a host
  // that unloads abruptly); Shutdown then only unloads the library.
  void ReleaseComponent();

  // Virtual-clock stepping. REQUIRES: orvek::IsVirtualClock().
  // Hands every queued message to DealMessage and releases it; the count.
  int DrainQueue();
  // DrainQueue, then one OSPFWork pass; returns the messages handled.
  int Step();
  // `passes` Steps, advancing the virtual clock by msPerPass after each.
  void Drive(int passes, uint32_t msPerPass = 100);

  // Delivers a bus message as the host does (PostMessage); the caller's
  // reference goes with it. Sender null: the node's output.
  int32_t Post(IEsbMessage* msg, IKnown* sender = nullptr);

  // Entry points of this copy.
  GetOSPFInfoFn getInfo = nullptr;
  GetOSPFInstanceFn getInstance = nullptr;
  OSPFInitFn init = nullptr;
  GetOSPFDependServiceFn getDependService = nullptr;

  const OspfPluginInfo& Info() const { return m_info; }
  IKnown* Instance() const { return m_pInstance; }
  IOspfComponent* Component() const { return m_pComponent; }
  IIoC* IoC() const { return m_pIoC; }
  IManager* Manager() const { return m_pManager; }
  MessageFactory& Factory() { return m_factory; }
  LogService& Log() { return m_log; }
  OutputService& Output() { return m_output; }
  // The queue the component made through the factory, or null.
  MessageQueue* Queue() { return m_factory.LastQueue(); }
  ConfigNode* Pub() const { return m_setup.pub.get(); }
  ConfigNode* Plugin() const { return m_setup.plugin.get(); }
  bool IsStarted() const { return m_bStarted; }
  bool IsUp() const { return m_pComponent != nullptr; }
  const std::string& CopyPath() const { return m_lib.CopyPath(); }

  // Calls GetOSPFInstance and records the component and its IoC and
  // management views, without the rest of BringUp, for hosts (tests) that
  // drive the entry points themselves.
  IOspfComponent* Instantiate();

 private:
  LoadedNode() = default;

  // The component borrows every service and configuration node below;
  // Shutdown releases it and unloads the library before they go.
  DynLib m_lib;
  MessageFactory m_factory;
  LogService m_log;
  OutputService m_output;
  NodeSetup m_setup;
  OspfPluginInfo m_info{};
  IKnown* m_pInstance = nullptr;
  IOspfComponent* m_pComponent = nullptr;
  IIoC* m_pIoC = nullptr;
  IManager* m_pManager = nullptr;
  bool m_bStarted = false;
  bool m_bShutDown = false;
};

}  // namespace standin
