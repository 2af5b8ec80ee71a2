// ospf-node: loads one copy of the plug-in as the host would, brings it up
// under the virtual clock, lets a few neighbours come up, runs the work
// loop for a while and prints what the component reports.
//
//   ospf-node                                  # examples/node.yaml
//   ospf-node -c node.yaml --peer b#1 --peer c#1:client --passes 200 --json
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/answer_view.h"
#include "cli/console.h"
#include "cli/json_doc.h"
#include "host_standin/bus_messages.h"
#include "host_standin/config_node.h"
#include "host_standin/dynlib.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"
#include "tools/arg_checks.h"

#ifndef OSPF_SOURCE_DIR
// Used when the build sets no source directory; the example file is then looked for below the
// working directory.
#define OSPF_SOURCE_DIR "."
#endif

namespace {

// Exit statuses, as the help text lists them.
constexpr int kExitOk = 0;
// Covers only bring-up: a report that fails shows in its own view and leaves the status at 0.
constexpr int kExitFailed = 1;  // the node could not be brought up
constexpr int kExitUsage = 2;   // bad options or node file, refused before loading

// The reports worth a look after a short run, by management function id.
constexpr int32_t kReports[] = {3, 5, 6, 8, 9, 10, 14, 1, 17};

// The example node file: the source tree's, or where the install put it.
std::string DefaultConfig() {
  const std::filesystem::path source = std::filesystem::path(OSPF_SOURCE_DIR) / "examples/node.yaml";
  const std::filesystem::path installed =
      std::filesystem::path(standin::ProgramDir()) / "../share/ospf/examples/node.yaml";
  std::error_code ec;
  // The installed copy is chosen only when the source one is absent. If neither exists the source
  // path is returned, and loading it reports the problem. The error_code overloads keep a failed
  // lookup from throwing. From a program in /usr/bin the installed path becomes
  // /usr/share/ospf/examples/node.yaml.
  if (!std::filesystem::exists(source, ec) && std::filesystem::exists(installed, ec))
    return installed.lexically_normal().string();
  return source.string();
}

// A neighbour here is a server unless stated otherwise, while the scripted events of ospf-mgmt
// default to client.
struct Peer {
  std::string name;
  int32_t role = 0;  // 0 server, 1 client
};

// NAME or NAME:server or NAME:client; false with *error set otherwise.
bool ParsePeer(const std::string& text, Peer* peer, std::string* error) {
  // Without a colon find gives npos, and substr takes the whole text as the name. "c#1:client"
  // gives name c#1 and role 1, while "c#1:" has an empty role and is refused.
  const auto colon = text.find(':');
  peer->name = text.substr(0, colon);
  *error = standin::CheckNodeName(peer->name);
  if (!error->empty()) return false;
  // The role is left as the caller set it, so pass a fresh Peer.
  if (colon == std::string::npos) return true;
  const std::string role = text.substr(colon + 1);
  if (role != "server" && role != "client") {
    *error = "peer '" + text + "': role is server or client, not '" + role + "'";
    return false;
  }
  peer->role = role == "client" ? 1 : 0;
  return true;
}

// ParsePeer leaves the error empty on success, and CLI11 reads an empty result as accepted, so the
// string can be returned as it is.
CLI::Validator PeerText() {
  return CLI::Validator(
      [](std::string& text) {
        Peer peer;
        std::string error;
        ParsePeer(text, &peer, &error);
        return error;
      },
      "NAME[:ROLE]");
}

}  // namespace

// Runs one node from start to shutdown in a fixed order: options, node file, clock, bring-up,
// neighbours, passes, reports, output. Nothing is printed to the answer stream before all reports
// are in, and the node stays up until the log has been read.
int main(int argc, char** argv) {
  CLI::App app{"Brings up one ospf node in this process and prints its state"};
  std::string config = DefaultConfig();
  std::string plugin = standin::DefaultPluginPath();
  std::vector<std::string> peers;
  std::string pluginType = "o2";
  int passes = 50;
  uint32_t stepMs = 100;
  bool json = false;
  bool showLog = false;
  bool contractColumns = false;
  app.footer("Exit status: 0 done; 1 the node could not be brought up; 2 bad options or node "
             "file, refused before loading.");
  app.add_option("-c,--config", config, "node file (YAML with pub and plugin trees)")
      ->check(CLI::ExistingFile & tools::NodeFile());
  app.add_option("--plugin", plugin, "the plug-in library to load")->check(CLI::ExistingFile);
  // This program has no positional words, so one --peer may be followed by several names, and the
  // option may also be repeated.
  app.add_option("--peer", peers, "a neighbour that comes up: NAME, NAME:server or NAME:client")
      ->take_all()
      ->check(PeerText());
  app.add_option("--peer-type", pluginType, "plug-in type the neighbours come through")
      ->check(tools::PluginType());
  app.add_option("--passes", passes, "work-loop passes to run")->check(CLI::Range(0, 1000000));
  // Passes times step is the virtual time of the run: the defaults give 50 x 100 ms = 5 s.
  app.add_option("--step-ms", stepMs, "virtual milliseconds per pass")->check(CLI::Range(1, 3600000));
  app.add_flag("--json", json, "print the reports as JSON");
  app.add_flag("--log", showLog, "print the component's log records on standard error");
  app.add_flag("--contract-columns", contractColumns,
               "head the tables with the columns' names in the management interface, and show "
               "every column");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  // The component's console lines go to standard error with the log.
  FILE* out = cli::DivertConsole(cli::ConsoleTo::kStderr);
  const cli::ViewOptions viewOptions{contractColumns};
  standin::NodeConfig nodeConfig;
  try {
    nodeConfig = standin::LoadNodeConfig(config);
  } catch (const standin::ConfigError& e) {
    std::cerr << "ospf-node: " << e.what() << '\n';
    return kExitUsage;
  }

  // Before Create, so that the node's start already counts on the virtual clock.
  orvek::UseVirtualClock(true);
  std::string error;
  // The configuration is moved into the node; nodeConfig must not be read after this.
  auto node = standin::LoadedNode::Create(
      plugin, standin::NodeSetup::From(std::move(nodeConfig)), &error);
  if (!node) {
    std::cerr << "ospf-node: " << error << '\n';
    return kExitFailed;
  }
  // Start, confirmation, then neighbours: the node is registered before it hears of the first
  // neighbour.
  node->Start();
  // The bus confirms the registration at once.
  node->Post(standin::MakeRegisterConfirm());
  for (const std::string& text : peers) {
    Peer peer;
    // The result can be ignored because PeerText accepted the same text with this function.
    ParsePeer(text, &peer, &error);  // checked while parsing
    // The neighbours are only announced; no node stands behind them. All the events are posted
    // before the first pass, so they come up together.
    node->Post(standin::MakeNeighbourEvent(peer.name.c_str(), pluginType.c_str(), peer.role,
                                           false));
  }
  node->Drive(passes, stepMs);

  const OspfPluginInfo& info = node->Info();
  // An ordered map, so both output forms list the message types in ascending order.
  std::map<int32_t, int> sentByType;
  for (IEsbMessage* msg : node->Output().Kept()) {
    // Messages that AsStandin does not recognise are left out of the counts.
    if (auto* s = standin::AsStandin(msg)) ++sentByType[s->Type()];
  }
  std::vector<cli::View> views;
  // Each report gets its own request and answer, so no rows carry over. The views keep the order
  // of kReports, which is not numeric: 1 comes after 14.
  for (int32_t id : kReports) {
    standin::MgrRequest request = standin::MgrRequest::ForFunction(id);
    standin::MgrAnswer answer;
    const uint32_t result = node->Manager()->CallFunc(&request, &answer);
    views.push_back(cli::MakeView(id, result, answer, viewOptions));
  }

  std::string text;
  if (json) {
    nlohmann::json doc = cli::NewDocument("ospf-node");
    doc["plugin"] = {{"name", info.name}, {"number", info.number}, {"build", info.build}};
    doc["service"] = node->Component()->GetName();
    doc["passes"] = passes;
    doc["virtual_time_s"] = cli::Seconds(GetTimeSinceStart());
    // Set to an array first, so that a run that sent nothing shows [] and the key is still there.
    doc["sent"] = nlohmann::json::array();
    for (const auto& [type, count] : sentByType)
      doc["sent"].push_back({{"message_type", type}, {"messages", count}});
    doc["calls"] = nlohmann::json::array();
    for (const cli::View& v : views) doc["calls"].push_back(cli::ViewJson(v));
    text = cli::DumpDocument(doc);
  } else {
    std::ostringstream o;
    o << "plug-in  " << info.name << " " << info.number << ", built " << info.build << '\n'
      << "service  " << node->Component()->GetName() << '\n'
      << "ran      " << passes << " passes, " << cli::Seconds(GetTimeSinceStart())
      << " s of virtual time\n"
      << "sent     ";
    if (sentByType.empty()) o << "nothing";
    for (const auto& [type, count] : sentByType) o << count << " of message type " << type << "  ";
    o << "\n";
    for (const cli::View& v : views) o << '\n' << cli::ViewText(v);
    text = o.str();
  }
  cli::Emit(out, text);
  if (showLog) {
    std::cerr << "\n== log\n";
    node->Log().Print(std::cerr);
  }
  // Comes last because the texts, the service name and the log above are read from the running
  // node.
  node->Shutdown();
  return kExitOk;
}
