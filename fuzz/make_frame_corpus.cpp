// Writes seed frames for frame_fuzz: one of each kind, as nodes send them.
//   make_frame_corpus <directory>
#include <fstream>
#include <iostream>
#include <string>

#include "daemon/frame.h"

// Builds six frames, two filled in by hand and four from the daemon's helpers, and writes each
// through EncodeFrame to its own file, so that frame_fuzz starts from bytes in the real format.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_frame_corpus DIRECTORY\n";
    return 2;
  }
  using namespace busd;
  Frame packet;
  packet.kind = FrameKind::kPacket;
  packet.from = "n1#1";
  // Covers integer, string and byte-vector values; tag 100 occurs twice, told apart by its second
  // number.
  packet.fields = {{5, 0, int32_t{4}}, {30, 0, std::string("n2#1")}, {13, 0, int32_t{14}},
                   {8, 0, std::vector<uint8_t>{2, 1, 'n', '1', '#', '1', 0, 0, 0, 0, 1, 0}},
                   {100, 1, std::string("svr")}, {100, 2, std::string("ospf")}};
  Frame receipt;
  receipt.kind = FrameKind::kReceipt;
  receipt.from = "n3#1";
  receipt.to = "n1#1";
  receipt.hopsLeft = 30;
  receipt.ids = {1, 2, 3, 1u << 20};
  const Frame seeds[] = {HelloFrame("n1#1", "n2#1"), WelcomeFrame("n2#1"),
                         RefuseFrame("n2#1", "n9#1 is not a peer of n2#1"), packet,
                         AppFrame("n1#1", AppMessage{"n0#1", 42, "n5#1", "chat", 31, "hello"}), receipt};
  int i = 0;
  for (const Frame& f : seeds) {
    // Numbers follow the array, seed-0 the hello and seed-5 the receipt.
    std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(i++));
    out << EncodeFrame(f);
  }
  return 0;
}
