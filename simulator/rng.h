// The run's pseudo-random generator: splitmix64, so that a seed gives the
// same numbers on every platform and standard library.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr uint64_t kSplitMixStep = 0x9E3779B97F4A7C15ull;

// splitmix64's output function: every state gives a well-mixed word.
inline uint64_t SplitMix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed = 0) : m_state(seed) {}

  uint64_t Next() { return SplitMix(m_state += kSplitMixStep); }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n); 0 when n is 0.
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  bool Chance(double p) { return p > 0 && Uniform() < p; }

 private:
  uint64_t m_state;
};

}  // namespace sim
