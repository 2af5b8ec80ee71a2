// ospf-busd: one bus node as a process (doc/daemon.md).
//
//   ospf-busd -c node.yaml [--log-level debug|info|warn|error]
//
// Exit status: 0 after SIGTERM or SIGINT, 2 for a bad node file or an
// endpoint that cannot be used, 1 when the plug-in cannot be brought up.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "daemon/console_capture.h"
#include "daemon/log.h"
#include "daemon/node_daemon.h"
#include "daemon/node_file.h"
#include "host_standin/loaded_node.h"

int main(int argc, char** argv) {
  CLI::App app{"A bus node: one copy of the ospf plug-in, linked to its peers over ZeroMQ"};
  std::string path;
  std::string level = "info";
  std::string plugin = standin::DefaultPluginPath();
  app.add_option("-c,--config", path, "node file (name, pub, plugin, listen, control, peers)")->required();
  app.add_option("--log-level", level, "debug, info, warn or error")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();
  app.add_option("--plugin", plugin, "the plug-in library")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  busd::SetLogLevel(*busd::ParseLevel(level));

  busd::NodeFile file;
  try {
    file = busd::LoadNodeFile(path);
  } catch (const busd::NodeFileError& e) {
    std::cerr << "ospf-busd: " << e.what() << "\n";
    return 2;
  }

  // Signals arrive through a descriptor the node's loop polls; blocked
  // before any thread exists, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) {
    busd::LogError("signalfd failed");
    return 1;
  }

  busd::ConsoleCapture console;
  busd::NodeDaemon::OpenError kind;
  std::string error;
  std::unique_ptr<busd::NodeDaemon> node = busd::NodeDaemon::Open(std::move(file), plugin, &kind, &error);
  if (!node) {
    busd::LogError(path + ": " + error);
    return kind == busd::NodeDaemon::OpenError::kEndpoint ? 2 : 1;
  }
  node->Run(stopFd);
  signalfd_siginfo info{};
  if (read(stopFd, &info, sizeof info) == sizeof info)
    busd::LogInfo(std::string("signal ") + strsignal(static_cast<int>(info.ssi_signo)));
  node->Shutdown();
  node.reset();
  close(stopFd);
  return 0;
}
