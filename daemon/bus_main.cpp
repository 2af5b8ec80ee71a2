// ospf-bus: a client of running bus nodes, and a launcher of whole networks.
//
//   ospf-bus send   --connect ENDPOINT --to NAME [--app APP] [--hop-limit N] TEXT...
//   ospf-bus recv   --connect ENDPOINT [--timeout-ms N] [--count N] [--json]
//   ospf-bus status --connect ENDPOINT
//   ospf-bus launch FILE [--dir DIR] [--base-port PORT] [--log-level LEVEL]
//
// Exit status: 0; 1 when the node did not answer or refused, or recv timed
// out before --count messages; 2 for a bad command line or topology file.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "daemon/control_client.h"
#include "daemon/launch_plan.h"
#include "daemon/process_group.h"
#include "simulator/scenario.h"

namespace {

using nlohmann::json;

// The reply when the node answered "ok"; otherwise says why and gives null.
std::optional<json> Ask(busd::ControlClient& client, const json& request, int timeoutMs) {
  std::string error;
  std::optional<json> reply = client.Request(request, timeoutMs, &error);
  if (!reply) {
    std::cerr << "ospf-bus: " << error << "\n";
    return std::nullopt;
  }
  // A reply without "ok" counts as a refusal, and one without "error" is reported as "refused".
  if (!reply->value("ok", false)) {
    std::cerr << "ospf-bus: " << reply->value("error", std::string("refused")) << "\n";
    return std::nullopt;
  }
  return reply;
}

// The shell has already split the message into words, so unquoted runs of spaces come out as one.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Looks in the running program's own directory: /opt/bin/ospf-bus gives /opt/bin/ospf-busd. If the
// link cannot be read, the bare name is returned.
std::string BusdBesideUs() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "ospf-busd" : (self.parent_path() / "ospf-busd").string();
}

// Checks the topology, writes the node files, blocks the stop signals, starts one daemon per
// planned node and then watches them until a signal comes. Nothing is started before all the files
// are written.
int Launch(const std::string& file, std::string dir, int basePort, const std::string& busd,
           const std::string& level) {
  sim::Scenario scenario;
  try {
    scenario = sim::LoadScenario(file);
  } catch (const sim::ParseError& e) {
    std::cerr << "ospf-bus: " << e.what() << "\n";
    return 2;
  }
  // An empty string from Finish means the topology is usable.
  if (const std::string problem = scenario.topo.Finish(); !problem.empty()) {
    std::cerr << "ospf-bus: " << file << ": " << problem << "\n";
    return 2;
  }
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ospf-bus-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern, which then becomes dir.
    if (!mkdtemp(pattern.data())) {
      std::cerr << "ospf-bus: cannot make a directory for the node files\n";
      return 1;
    }
    dir = pattern;
  } else {
    std::filesystem::create_directories(dir);
  }
  std::vector<int> ports;
  // One port per node, in node order: a base of 7100 and three nodes give 7100, 7101 and 7102.
  for (size_t i = 0; i < scenario.topo.nodes.size(); ++i) ports.push_back(basePort + static_cast<int>(i));
  const std::vector<busd::PlannedNode> plan = busd::PlanNodes(scenario.topo, ports, dir);
  std::string error;
  if (!busd::WriteNodeFiles(plan, &error)) {
    std::cerr << "ospf-bus: " << error << "\n";
    return 1;
  }

  // The signals that end the network are taken here, not by default action.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // sigtimedwait below needs the signals blocked. Blocking them before the first start also means
  // that a Ctrl-C during start-up stays pending until the loop takes it, instead of ending the
  // launcher with daemons left running.
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  busd::ProcessGroup group;
  std::vector<pid_t> pids;
  for (const busd::PlannedNode& n : plan) {
    // The log takes the node file's base name: a.yaml logs to a.log in dir.
    const std::string log = dir + "/" + std::filesystem::path(n.file).stem().string() + ".log";
    const pid_t pid = group.Start({busd, "-c", n.file, "--log-level", level}, log);
    // One failed start gives up the whole network, so the daemons already running are stopped
    // first.
    if (pid < 0) {
      std::cerr << "ospf-bus: cannot start " << busd << "\n";
      group.StopAll(std::chrono::seconds(5));
      return 1;
    }
    // A failed start has returned by now, so pids[i] belongs to plan[i]; the loop below relies on
    // this to name the node that ended.
    pids.push_back(pid);
    std::cout << n.name << " " << n.control << " " << n.listen << "\n";
  }
  std::cout << "# node files and logs in " << dir << "; Ctrl-C stops the network" << std::endl;

  for (;;) {
    // A stop signal ends the wait at once; otherwise it runs out after half a second and the
    // children are polled.
    timespec wait{0, 500 * 1000 * 1000};
    const int sig = sigtimedwait(&stop, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) break;
    for (size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] < 0) continue;
      // A zero wait only polls; a value means that the child has ended.
      if (std::optional<int> status = group.Wait(pids[i], std::chrono::milliseconds(0))) {
        std::cerr << "ospf-bus: " << plan[i].name << " ended with status " << *status << "\n";
        // Marks the child as reported, so it is not waited for again. The other nodes keep
        // running, and the loop goes on until a signal even when none is left.
        pids[i] = -1;
      }
    }
  }
  group.StopAll(std::chrono::seconds(5));
  std::cout << "# stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Client of ospf bus nodes (ospf-busd) and launcher of networks of them"};
  app.require_subcommand(1);
  std::string endpoint;
  // Shared by the three client commands, but only recv has an option for it; send and status keep
  // the 5000.
  int timeoutMs = 5000;

  CLI::App* send = app.add_subcommand("send", "send one application message");
  std::string to;
  std::string appName;
  // 0 stands for "not given". The range check refuses a typed 0, so the two cannot be confused,
  // and the request then carries no hop limit.
  int hopLimit = 0;
  std::vector<std::string> text;
  send->add_option("--connect", endpoint, "the node's control endpoint")->required();
  send->add_option("--to", to, "destination: a node name APP#ID or an application name")->required();
  send->add_option("--app", appName, "application tag carried with the message");
  send->add_option("--hop-limit", hopLimit, "hop limit (default: the node's)")->check(CLI::Range(1, 255));
  send->add_option("text", text, "the message")->required();

  CLI::App* recv = app.add_subcommand("recv", "wait for messages delivered to the node");
  int count = 1;
  bool asJson = false;
  recv->add_option("--connect", endpoint, "the node's control endpoint")->required();
  recv->add_option("--timeout-ms", timeoutMs, "how long to wait in all")->capture_default_str();
  recv->add_option("--count", count, "stop after this many messages")->check(CLI::Range(1, 1000000))->capture_default_str();
  recv->add_flag("--json", asJson, "one JSON object per message");

  CLI::App* status = app.add_subcommand("status", "the node's status document (JSON)");
  status->add_option("--connect", endpoint, "the node's control endpoint")->required();

  CLI::App* launch = app.add_subcommand("launch", "run a topology file as processes on 127.0.0.1");
  std::string file;
  std::string dir;
  int basePort = 7100;
  std::string busd = BusdBesideUs();
  std::string level = "info";
  launch->add_option("file", file, "topology file (doc/topology_format.md)")->required()->check(CLI::ExistingFile);
  launch->add_option("--dir", dir, "where node files and logs go (default: a new temporary directory)");
  launch->add_option("--base-port", basePort, "the first node's port; the others follow")
      ->check(CLI::Range(1, 65000))->capture_default_str();
  launch->add_option("--busd", busd, "the daemon")->capture_default_str();
  launch->add_option("--log-level", level, "the daemons' log level")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error. Help gives 0; the library's other codes are folded
    // into 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Comes before the client is made, because launch has no endpoint to connect to.
  if (*launch) return Launch(file, dir, basePort, busd, level);

  busd::ControlClient client(endpoint);
  if (*status) {
    std::optional<json> reply = Ask(client, {{"op", "status"}}, timeoutMs);
    if (!reply) return 1;
    std::cout << reply->dump(2) << "\n";
    return 0;
  }
  if (*send) {
    json request = {{"op", "send"}, {"to", to}, {"app", appName}, {"payload", Join(text)}};
    if (hopLimit > 0) request["hop_limit"] = hopLimit;
    std::optional<json> reply = Ask(client, request, timeoutMs);
    if (!reply) return 1;
    std::cout << "sent " << (*reply)["id"] << " via " << (*reply)["via"].get<std::string>() << "\n";
    return 0;
  }
  // recv: asks again until the count is reached or the time is up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int got = 0;
  while (got < count) {
    // The cast drops fractions, so less than a millisecond left counts as time up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Each request asks only for what is still missing: with a count of 5 and 2 received, at most
    // 3. The client waits 2000 ms longer than the node is told to, so that a node using its full
    // time can still answer.
    std::optional<json> reply = Ask(client, {{"op", "recv"}, {"timeout_ms", left.count()}, {"max", count - got}},
                                    static_cast<int>(left.count()) + 2000);
    if (!reply) return 1;
    for (const json& m : (*reply)["messages"]) {
      if (asJson) std::cout << m.dump() << "\n";
      else std::cout << m["src"].get<std::string>() << " #" << m["id"] << " [" << m["app"].get<std::string>()
                     << "] " << m["payload"].get<std::string>() << "\n";
      ++got;
    }
    // Shows each batch before the next wait, also when the output is a pipe.
    std::cout.flush();
  }
  // Messages printed before the time ran out stay printed, but a short count still gives 1.
  return got >= count ? 0 : 1;
}
