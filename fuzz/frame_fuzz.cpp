// libFuzzer target: arbitrary bytes as a frame from a peer. The decoder
// must refuse or accept without reading past the input, and what it
// accepts must encode back to bytes that decode to the same frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "daemon/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  busd::DecodeError error;
  std::optional<busd::Frame> frame =
      busd::DecodeFrame(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!frame) {
    if (error == busd::DecodeError::kNone) __builtin_trap();
    return 0;
  }
  const std::string again = busd::EncodeFrame(*frame);
  std::optional<busd::Frame> back = busd::DecodeFrame(again, &error);
  if (!back || !(*back == *frame)) __builtin_trap();
  return 0;
}
