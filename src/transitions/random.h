#pragma once

#include <cstdint>

namespace lanternslide::transitions {

// The program's one pseudo-random generator. Its state starts at 0 and is never seeded, so
// every run draws the same sequence; the slide step, the music order and the effect primitives
// share one instance so that their draws interleave in call order.
class RandomGenerator {
 public:
  // state = state * 134775813 + 1 (mod 2^32); result = (state * n) >> 32, 0 .. n-1 (0 for n 0).
  std::uint32_t NextRandom(std::uint32_t n) {
    state_ = state_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
  }
  std::uint32_t State() const { return state_; }
  void SetState(std::uint32_t state) { state_ = state; }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace lanternslide::transitions
