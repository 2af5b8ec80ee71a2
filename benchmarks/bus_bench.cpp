// The bus daemon on loopback, beside raw ZeroMQ between two processes in
// the same run:
//   - messages per second and latency through 1 and 5 hops of ospf-busd
//     processes (a line of six), 100 B and 10 kB, against raw ZeroMQ
//     PUSH/PULL between this process and a child of its own;
//   - CPU per idle node in a 20-node network;
//   - real seconds to converge after a node is killed, against what the
//     simulator predicts for the same network;
//   - how messages spread over equal-cost first hops on a grid, all pairs.
// Latency through the daemons is measured from the control request that
// sends a message to the reply of a recv waiting at the destination; the
// per-hop figure is (5 hops - 1 hop) / 4, which leaves the control
// endpoint's own cost out. Raw latency is half a round trip.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include "daemon/local_network.h"
#include "daemon/process_group.h"
#include "simulator/generators.h"
#include "simulator/oracle.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 2000;  // messages per throughput iteration

// A degree of 0 is what shapes other than the random one pass on; the idle benchmark is the one
// caller here that sets it, to 3.
sim::Topology Shape(sim::Shape shape, int nodes, int degree = 0) {
  sim::GenParams params;
  params.shape = shape;
  params.nodes = nodes;
  params.degree = degree;
  return sim::Generate(params);
}

// Null means the benchmark was already marked as skipped with the reason, so a caller has only to
// return. Success means that the routes of all nodes agree with the oracle, not just that the
// processes are up.
std::unique_ptr<busd::LocalNetwork> Converged(sim::Topology topo, benchmark::State& state) {
  auto net = std::make_unique<busd::LocalNetwork>(std::move(topo), OSPF_BUSD_PATH);
  if (!net->Problem().empty() || !net->StartAll("warn")) {
    state.SkipWithError("cannot start the network");
    return nullptr;
  }
  std::string why;
  const std::vector<bool> running(net->Size(), true);
  // Polled every 200 ms for up to 60 s; each failed check leaves its latest reason in why, which
  // becomes the skip message.
  if (!busd::WaitUntil([&] { return net->RoutesMatchOracle(running, &why); }, std::chrono::seconds(60),
                       std::chrono::milliseconds(200))) {
    state.SkipWithError(("no convergence: " + why).c_str());
    return nullptr;
  }
  return net;
}

// The line of six every forwarding benchmark uses.
busd::LocalNetwork* Line(benchmark::State& state) {
  // Static, because the library may call a benchmark function several times while it settles on an
  // iteration count, and each start would cost a convergence. After a failed start the pointer
  // stays null, so the next call tries again.
  static std::unique_ptr<busd::LocalNetwork> line;
  if (!line) line = Converged(Shape(sim::Shape::kLine, 6), state);
  return line.get();
}

// ---- raw ZeroMQ: this process and a child that sinks or echoes.

// The child: 'L' messages come back at once; after the count a 'T' message
// names, "D" comes back.
int RawPeer(int inPort, int outPort) {
  // The ports are named from the child's side: it binds inPort to receive and connects to outPort
  // to answer.
  zmq::context_t ctx;
  zmq::socket_t in(ctx, zmq::socket_type::pull);
  zmq::socket_t out(ctx, zmq::socket_type::push);
  in.bind("tcp://127.0.0.1:" + std::to_string(inPort));
  out.connect("tcp://127.0.0.1:" + std::to_string(outPort));
  uint64_t got = 0;
  for (;;) {
    zmq::message_t msg;
    if (!in.recv(msg)) continue;
    const char* p = static_cast<const char*>(msg.data());
    // The size test keeps this apart from payloads: a lone 'Q' ends the child, and RawPair's
    // destructor sends it.
    if (msg.size() == 1 && p[0] == 'Q') return 0;
    if (p[0] == 'L') {
      out.send(msg, zmq::send_flags::none);
    } else if (p[0] == 'T' && msg.size() >= 9) {
      // The count starts at byte 1, which is not aligned for a uint64_t, so it is copied out
      // rather than read through a cast pointer.
      uint64_t want;
      std::memcpy(&want, p + 1, sizeof want);
      // Each message of a batch carries the same count. With 2000 in it, messages 1 to 1999 pass
      // silently and number 2000 triggers the "D"; the reset lets the next batch count from zero
      // again.
      if (++got == want) {
        got = 0;
        out.send(zmq::str_buffer("D"), zmq::send_flags::none);
      }
    }
  }
}

// The context is declared before the sockets, so it is built first and destroyed last; closing a
// context waits for its sockets, and the reverse order would hang.
struct RawPair {
  zmq::context_t ctx;
  zmq::socket_t out{ctx, zmq::socket_type::push};
  zmq::socket_t in{ctx, zmq::socket_type::pull};
  busd::ProcessGroup child;
  pid_t pid = -1;

  explicit RawPair(const char* self) {
    // Named as RawPeer sees them, so the two cross over here: this process binds outPort and sends
    // to inPort.
    const int inPort = busd::FreeLoopbackPort();
    const int outPort = busd::FreeLoopbackPort();
    in.bind("tcp://127.0.0.1:" + std::to_string(outPort));
    // The child is this same executable. These four arguments are exactly what main tests for
    // before it touches the benchmark library.
    pid = child.Start({self, "--raw-peer", std::to_string(inPort), std::to_string(outPort)}, "/dev/null");
    out.connect("tcp://127.0.0.1:" + std::to_string(inPort));
  }
  ~RawPair() {
    // Ends the loop in RawPeer, so that the child leaves by itself within the wait below.
    out.send(zmq::str_buffer("Q"), zmq::send_flags::none);
    child.Wait(pid, std::chrono::seconds(2));
  }
};

// Set by main before any benchmark runs; Raw() reads it once, on its first call.
std::string g_self;
RawPair& Raw() {
  // Started on first use, so a run filtered down to the daemon benchmarks has no raw child. Both
  // raw benchmarks share the pair, and its destructor runs at exit.
  static RawPair raw(g_self.c_str());
  return raw;
}

void BM_RawZmq_Throughput(benchmark::State& state) {
  RawPair& raw = Raw();
  // Must hold at least 9 bytes, the 'T' and the 8-byte count after it; the smallest size
  // registered is 100.
  std::string msg(static_cast<size_t>(state.range(0)), 'x');
  msg[0] = 'T';
  const uint64_t want = kBatch;
  std::memcpy(msg.data() + 1, &want, sizeof want);
  for (auto _ : state) {
    // A PUSH socket blocks at its high-water mark instead of dropping, so the whole batch arrives
    // and the child's count can reach kBatch.
    for (int k = 0; k < kBatch; ++k) raw.out.send(zmq::buffer(msg), zmq::send_flags::none);
    // One answer closes the batch, so the time covers receipt of all 2000 messages and not merely
    // their queueing here.
    zmq::message_t done;
    if (!raw.in.recv(done)) state.SkipWithError("no answer");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * state.range(0));
}

void BM_RawZmq_Latency(benchmark::State& state) {
  RawPair& raw = Raw();
  std::string msg(static_cast<size_t>(state.range(0)), 'x');
  msg[0] = 'L';
  for (auto _ : state) {
    const auto start = Clock::now();
    raw.out.send(zmq::buffer(msg), zmq::send_flags::none);
    zmq::message_t echo;
    if (!raw.in.recv(echo)) state.SkipWithError("no echo");
    // The echo travels both ways, hence the half: a round trip of 80 us is reported as 40 us.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / 2);
  }
}

// ---- through the daemons

void BM_Bus_Throughput(benchmark::State& state) {
  busd::LocalNetwork* net = Line(state);
  if (!net) return;
  // The sender is node 0 at one end of the line, so the hop count is also the destination's index:
  // 5 hops means node 5, the sixth.
  const size_t hops = static_cast<size_t>(state.range(0));
  const std::string payload(static_cast<size_t>(state.range(1)), 'x');
  busd::ControlClient sink(net->Node(hops).control);
  uint64_t dropped = 0;
  for (auto _ : state) {
    // One control request sends the whole batch, so the control endpoint's cost is spread over
    // 2000 messages.
    json sent = net->Ask(0, {{"op", "send"}, {"to", net->Node(hops).name}, {"payload", payload}, {"count", kBatch}}, 30000);
    if (!sent.value("ok", false)) {
      state.SkipWithError("send refused");
      break;
    }
    int got = 0;
    std::string error;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (got < kBatch && Clock::now() < until) {
      // A reply may cover only part of the batch, so counts are added up until 2000 are in or 30 s
      // have passed. A request without a reply adds nothing and is simply repeated.
      auto r = sink.Request({{"op", "recv"}, {"timeout_ms", 1000}, {"max", kBatch}, {"count_only", true}}, 3000, &error);
      if (r) got += r->value("count", 0);
    }
    dropped += static_cast<uint64_t>(kBatch - got);
  }
  // Items and bytes count what was sent; messages that did not turn up in time show in "lost",
  // summed over the iterations.
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * state.range(1));
  state.counters["lost"] = static_cast<double>(dropped);
}

void BM_Bus_Latency(benchmark::State& state) {
  busd::LocalNetwork* net = Line(state);
  if (!net) return;
  const size_t hops = static_cast<size_t>(state.range(0));
  const std::string payload(static_cast<size_t>(state.range(1)), 'x');
  zmq::context_t ctx;
  // Plain REQ sockets, because the recv request has to stay open at the destination while the send
  // goes out at the origin. REQ allows one request at a time, so both replies must be read before
  // the next iteration.
  zmq::socket_t origin(ctx, zmq::socket_type::req);
  zmq::socket_t dest(ctx, zmq::socket_type::req);
  origin.connect(net->Node(0).control);
  dest.connect(net->Node(hops).control);
  // Both requests are serialised once, up here, which keeps the JSON work out of the measured
  // time.
  const std::string send = json{{"op", "send"}, {"to", net->Node(hops).name}, {"payload", payload}}.dump();
  const std::string wait = json{{"op", "recv"}, {"timeout_ms", 5000}, {"max", 1}, {"count_only", true}}.dump();
  for (auto _ : state) {
    dest.send(zmq::buffer(wait), zmq::send_flags::none);
    // The destination parks the recv before the message can arrive.
    json probe = net->Ask(hops, {{"op", "status"}});
    (void)probe;
    // Started after the status reply, so the probe's round trip is not counted.
    const auto start = Clock::now();
    origin.send(zmq::buffer(send), zmq::send_flags::none);
    zmq::message_t delivered;
    if (!dest.recv(delivered)) state.SkipWithError("no delivery");
    // The time is fixed on delivery. The origin's reply to the send is read afterwards, since its
    // socket could not send again without it.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    zmq::message_t accepted;
    if (!origin.recv(accepted)) state.SkipWithError("no answer to send");
  }
}

// ---- idle cost, convergence, spread

void BM_Bus_IdleCpuPerNode(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<busd::LocalNetwork> net = Converged(Shape(sim::Shape::kRandom, 20, 3), state);
    if (!net) return;
    // Lets the activity of start-up and convergence die down before the first CPU reading.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> before;
    for (size_t i = 0; i < net->Size(); ++i) before.push_back(net->CpuSeconds(i));
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // Divides by the time that really passed, as a sleep may overrun: 0.05 CPU seconds over 10 s
    // make 0.5 percent of one core.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double sum = 0, most = 0;
    for (size_t i = 0; i < net->Size(); ++i) {
      const double pct = 100.0 * (net->CpuSeconds(i) - before[i]) / wall;
      sum += pct;
      most = std::max(most, pct);
    }
    state.counters["cpu_pct_mean"] = sum / static_cast<double>(net->Size());
    state.counters["cpu_pct_max"] = most;
  }
}

// What the simulator says for a ring of eight losing n1#1: seconds from
// the crash to convergence.
double SimulatorPrediction() {
  const std::string out = busd::MakeTempDir("bus-bench");
  const std::string report = out + "/sim.json";
  busd::ProcessGroup group;
  const pid_t pid = group.Start({OSPF_SIM_PATH, "run", "--shape", "ring", "--nodes", "8", "--event",
                                 "30s crash n1#1", "--duration", "90s", "--json", report},
                                "/dev/null");
  group.Wait(pid, std::chrono::seconds(60));
  std::ifstream in(report);
  // Parsing without exceptions: a missing or broken report gives a discarded value, tested below
  // once the directory is gone.
  json doc = json::parse(in, nullptr, false);
  std::filesystem::remove_all(out);
  if (doc.is_discarded()) return -1;
  // Should the report have no "episodes", the lookup yields null, which iterates as empty and
  // leads to the -1 below.
  for (const json& e : doc["episodes"])
    if (e.value("cause", "") == "crash n1#1") return e.value("took_ms", 0) / 1000.0;
  return -1;
}

void BM_Bus_ConvergenceAfterKill(benchmark::State& state) {
  std::unique_ptr<busd::LocalNetwork> net = Converged(Shape(sim::Shape::kRing, 8), state);
  if (!net) return;
  // The lambdas below hold this by reference, so changing an entry changes what the oracle expects
  // at the next check.
  std::vector<bool> running(net->Size(), true);
  double total = 0;
  int rounds = 0;
  for (auto _ : state) {
    // SIGKILL cannot be caught, so the node has no chance to say goodbye and the others must
    // notice that it is gone.
    net->Signal(1, SIGKILL);
    const auto start = Clock::now();
    running[1] = false;
    std::string why;
    // Polled every 20 ms rather than 200, because the polling interval goes into the measured
    // time.
    busd::WaitUntil([&] { return net->RoutesMatchOracle(running, &why); }, std::chrono::seconds(60),
                    std::chrono::milliseconds(20));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    total += took;
    ++rounds;
    state.PauseTiming();
    // The dead process is collected before its node starts again, and the ring has to converge as
    // a whole, so that each round kills a node in a settled network.
    net->Wait(1, std::chrono::seconds(5));
    net->Start(1, "warn");
    running[1] = true;
    busd::WaitUntil([&] { return net->RoutesMatchOracle(running, &why); }, std::chrono::seconds(60),
                    std::chrono::milliseconds(200));
    state.ResumeTiming();
  }
  const double predicted = SimulatorPrediction();
  state.counters["measured_s"] = total / rounds;
  state.counters["predicted_s"] = predicted;
  // Mean measured time over predicted time: 6 s against 5 s gives 1.2.
  state.counters["ratio"] = predicted > 0 ? total / rounds / predicted : 0;
}

void BM_Bus_EqualCostSpreadOnGrid(benchmark::State& state) {
  std::unique_ptr<busd::LocalNetwork> net = Converged(Shape(sim::Shape::kGrid, 9), state);
  if (!net) return;
  const sim::Topology& topo = net->Topo();
  // Built with every node and link up, as the network is never disturbed here.
  const sim::OracleGraph graph =
      sim::BuildOracleGraph(topo, std::vector<bool>(topo.nodes.size(), true), std::vector<bool>(topo.links.size(), true));
  // An even split over two first hops is 6 and 6, a share of 0.5; a share of 1 means one hop took
  // everything.
  constexpr int kPerPair = 12;
  for (auto _ : state) {
    int pairs2 = 0, wrong = 0;
    double busierSum = 0, busierMax = 0;
    for (size_t d = 0; d < net->Size(); ++d) {
      for (size_t s = 0; s < net->Size(); ++s) {
        if (s == d) continue;
        const std::vector<int> hops = sim::HopsTo(graph, static_cast<int>(d), graph.part[s]);
        // The neighbours of s that lie one hop nearer to d. If s is 2 hops away, a neighbour at 1
        // belongs here and one at 3 does not.
        std::set<std::string> equal;
        for (const sim::LinkDecl& l : topo.links) {
          const std::string& me = topo.nodes[s].name;
          // A link may name s at either end, so both are tried; an empty name means the link does
          // not touch s.
          const std::string other = l.a.node == me ? l.b.node : l.b.node == me ? l.a.node : "";
          if (!other.empty() && hops[static_cast<size_t>(topo.IndexOf(other))] == hops[s] - 1) equal.insert(other);
        }
        std::map<std::string, int> used;
        for (int k = 0; k < kPerPair; ++k) {
          json r = net->Ask(s, {{"op", "send"}, {"to", net->Node(d).name}, {"payload", "x"}});
          // The send reply names the first hop chosen. A reply without one gives an empty name,
          // which is in no set and so counts as off the shortest path.
          const std::string via = r.value("via", "");
          ++used[via];
          if (!equal.count(via)) ++wrong;
        }
        // Shares are comparable only between pairs with the same number of choices, so just those
        // with two go into the mean and maximum.
        if (equal.size() == 2) {
          ++pairs2;
          int busier = 0;
          // With 7 messages one way and 5 the other, the busier hop's share is 7/12, about 0.58.
          for (const auto& [hop, n] : used) busier = std::max(busier, n);
          const double share = static_cast<double>(busier) / kPerPair;
          busierSum += share;
          busierMax = std::max(busierMax, share);
        }
      }
    }
    state.counters["pairs_with_2_first_hops"] = pairs2;
    state.counters["busier_hop_share_mean"] = pairs2 ? busierSum / pairs2 : 0;
    state.counters["busier_hop_share_max"] = busierMax;
    state.counters["off_shortest_path"] = wrong;
    // Drain what arrived, so that no inbox fills across iterations.
    for (size_t i = 0; i < net->Size(); ++i)
      net->Ask(i, {{"op", "recv"}, {"max", 100000}, {"count_only", true}});
  }
}

}  // namespace

// Real time, because much of the work is done in another process, whose CPU time this one's clock
// does not show.
BENCHMARK(BM_RawZmq_Throughput)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
// The arguments are hops, then payload bytes.
BENCHMARK(BM_Bus_Throughput)->Args({1, 100})->Args({5, 100})->Args({1, 10000})->Args({5, 10000})->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Manual time takes the values given to SetIterationTime, here the halved round trips.
BENCHMARK(BM_RawZmq_Latency)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bus_Latency)->Args({1, 100})->Args({5, 100})->Args({1, 10000})->Args({5, 10000})
    ->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
// A single iteration, as each one starts 20 processes and sleeps for 12 s.
BENCHMARK(BM_Bus_IdleCpuPerNode)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Bus_ConvergenceAfterKill)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bus_EqualCostSpreadOnGrid)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // Comes before anything of the benchmark library, so the child only serves its sockets and runs
  // no benchmarks of its own.
  if (argc == 4 && std::strcmp(argv[1], "--raw-peer") == 0) return RawPeer(std::atoi(argv[2]), std::atoi(argv[3]));
  g_self = argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
