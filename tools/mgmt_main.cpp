// ospf-mgmt: call the management functions of a node, the way an operator
// would "show" them, as aligned tables or JSON.
//
//   ospf-mgmt --list
//   ospf-mgmt -c examples/node.yaml --peer b#1 --peer c#1 GetNbr GetTopo
//   ospf-mgmt --arg history=1 -e up:x#1:client -e down:x#1 --json 16
//
// The node's own console lines go to standard error, so that standard
// output holds only the answers.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/console.h"
#include "cli/functions.h"
#include "cli/json_doc.h"
#include "tools/arg_checks.h"
#include "tools/mgmt_remote.h"
#include "tools/mgmt_render.h"
#include "tools/mgmt_session.h"

namespace {

// Exit statuses, as the help text lists them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a function failed, or the node could not be brought up
constexpr int kExitUsage = 2;   // bad options, node file or function name

// Runs the same parser that main uses later and drops its result, so a malformed event ends as a
// usage error before a node is loaded. CLI11 takes an empty string as acceptance and other text as
// the message to print.
CLI::Validator EventText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          mgmt::ParseNbrEvent(text);
        } catch (const std::invalid_argument& e) {
          return e.what();
        }
        return "";
      },
      "EVENT");
}

}  // namespace

// Control splits early: with --connect the whole job goes to RunRemote, otherwise a Session is
// built here. The checks that can end in status 2 (options, node file, function names) come before
// the Session, so a typing mistake costs no start-up.
int main(int argc, char** argv) {
  CLI::App app{"Calls management functions of an ospf node brought up in this process"};
  std::string plugin = standin::DefaultPluginPath();
  std::string config;
  std::vector<std::string> peers;
  std::vector<std::string> events;
  std::vector<std::string> args;
  std::vector<std::string> functions;
  int passes = 50;
  bool list = false;
  bool all = false;
  bool json = false;
  bool contractColumns = false;
  int indent = 2;
  std::string connect;
  app.footer("Exit status: 0 every function answered; 1 a function failed (0xFFFFFFFF) or the "
             "node could not be brought up; 2 bad options, node file or function name.");
  app.add_option("-c,--config", config, "node YAML file (pub and plugin trees)")
      ->check(CLI::ExistingFile & tools::NodeFile());
  app.add_option("--plugin", plugin, "the plug-in library")
      ->capture_default_str()
      ->check(CLI::ExistingFile);
  // A vector option in CLI11 goes on taking the words after it. Without allow_extra_args(false),
  // "--peer b#1 GetNbr" would take GetNbr as a second peer and not as a function.
  app.add_option("--peer", peers, "a real peer node APP#ID joined to the node (repeatable)")
      ->allow_extra_args(false)
      ->check(tools::NodeName());
  app.add_option("--arg", args,
                 "a plug-in setting KEY=VALUE for the node, e.g. history=1 (repeatable)")
      ->allow_extra_args(false)
      ->check(tools::PluginSetting());
  app.add_option("-e,--event", events,
                 "scripted neighbour event of the node: up:NAME[:server|client[:TYPE]] or "
                 "down:NAME (repeatable, in order; the passes run after each)")
      ->allow_extra_args(false)
      ->check(EventText());
  // The count applies once after start-up and once more per event: with the default 50 and two
  // events the node makes 150 passes, 15 s of virtual time.
  app.add_option("-p,--passes", passes, "work passes of 100 ms after start-up and after each event")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  app.add_flag("-l,--list", list, "list the node's management functions");
  app.add_flag("-a,--all", all, "call every function of the node");
  app.add_flag("--json", json, "one JSON document instead of aligned tables");
  app.add_flag("--contract-columns", contractColumns,
               "head the tables with the columns' names in the management interface, and show "
               "every column");
  app.add_option("--indent", indent, "JSON indent, -1 for one line")
      ->capture_default_str()
      ->check(CLI::Range(-1, 16));
  app.add_option("--connect", connect,
                 "a running node's control endpoint (ospf-busd); FUNC... or route DEST");
  app.add_option("function", functions, "function ids or names (any case, or a unique prefix)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help also arrives as a ParseError, but exit() returns 0 for it. The library's various
    // non-zero codes are folded into 2.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  const cli::ViewOptions viewOptions{contractColumns};
  // Taken before a Session exists, so the plug-in, node file, peers, settings and events have no
  // effect on this path. The 5000 is the reply timeout in milliseconds.
  if (!connect.empty())
    return mgmt::RunRemote({connect, functions, list, all, json, viewOptions, indent, 5000}, stdout);

  // Must come before the Session, whose nodes may print as soon as they start. The answers are
  // written to the stream returned here.
  FILE* out = cli::DivertConsole(cli::ConsoleTo::kStderr);
  int status = kExitOk;
  std::vector<mgmt::NbrEvent> script;
  for (const std::string& e : events) script.push_back(mgmt::ParseNbrEvent(e));  // checked
  std::vector<int32_t> named;  // resolved before the node is brought up
  for (const std::string& f : functions) {
    try {
      named.push_back(cli::ResolveFunction(f));
    } catch (const std::invalid_argument& e) {
      std::cerr << "ospf-mgmt: " << e.what() << "\n";
      return kExitUsage;
    }
  }
  try {
    mgmt::Session session(plugin, config, peers, args);
    // The start-up passes run before the first event, and each event gets its own passes before
    // the next is posted, so the order on the command line is also the order in virtual time.
    session.Run(passes);
    for (const mgmt::NbrEvent& e : script) {
      session.Post(e);
      session.Run(passes);
    }

    std::vector<int32_t> calls;
    if (all) {
      for (const mgmt::FuncInfo& f : session.Functions()) calls.push_back(f.id);
    }
    // Named functions follow the --all ones without removing duplicates: "--all 16" calls 16 a
    // second time if the node lists it.
    calls.insert(calls.end(), named.begin(), named.end());
    // With nothing to call, the list is the answer, so a bare "ospf-mgmt" prints it. "--list 16"
    // prints the list and then the answer of 16.
    const bool showList = list || calls.empty();

    std::string text;
    nlohmann::json doc = cli::NewDocument("ospf-mgmt");
    doc["node"] = session.NodeName();
    if (showList) {
      if (json) doc["functions"] = mgmt::FunctionsJson(session.Functions());
      else text += mgmt::FunctionsText(session.Functions());
    }
    nlohmann::json results = nlohmann::json::array();
    for (int32_t id : calls) {
      const cli::View view = mgmt::CallView(session.Call(id), viewOptions);
      // A failed function does not end the loop: its view is still shown, the later calls still
      // run, and only the exit status remembers it.
      if (view.result == cli::kCallFailed) status = kExitFailed;
      if (json) results.push_back(cli::ViewJson(view));
      else text += (text.empty() ? "" : "\n") + cli::ViewText(view);
    }
    // In JSON mode the text is built only here. "calls" is left out when nothing was called, so
    // its absence differs from an empty answer.
    if (json) {
      if (!calls.empty()) doc["calls"] = results;
      text = cli::DumpDocument(doc, indent);
    }
    // Output is written once, after the last call. An exception from bring-up or from a call
    // therefore leaves no partial answer, only the message on standard error.
    cli::Emit(out, text);
  } catch (const std::exception& e) {
    std::cerr << "ospf-mgmt: " << e.what() << "\n";
    return kExitFailed;
  }
  return status;
}
