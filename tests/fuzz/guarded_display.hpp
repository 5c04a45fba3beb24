// SPDX-License-Identifier: MIT
#pragma once
// A text display whose memories sit between guard zones, so that a fuzzer
// sees any write beside them; otherwise the emulated adapter's behaviour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <vantwin/platform/machine/text_display.hpp>

namespace fuzzing {

class GuardedDisplay final : public vantwin::platform::TextDisplay {
 public:
  static constexpr std::size_t guard = 256;
  static constexpr std::uint8_t pattern = 0xA5;

  GuardedDisplay() : colour_(16384 + 2 * guard, pattern), mono_(4096 + 2 * guard, pattern) { clear(); }
  void clear() {
    std::fill(colour_.begin() + guard, colour_.end() - guard, 0);
    std::fill(mono_.begin() + guard, mono_.end() - guard, 0);
    mode_ = {3, 80};
  }
  vantwin::platform::VideoMode video_mode() const override { return mode_; }
  void set_mode(std::int16_t mode, std::int16_t columns) { mode_ = {mode, columns}; }
  std::span<std::uint8_t> segment(std::uint16_t seg) override {
    if (seg == vantwin::platform::colour_segment) return {colour_.data() + guard, colour_.size() - 2 * guard};
    if (seg == vantwin::platform::mono_segment) return {mono_.data() + guard, mono_.size() - 2 * guard};
    return {};
  }
  std::uint8_t in_port(std::uint16_t) override {
    phase_ = !phase_;
    return phase_ ? 0 : 1;
  }
  void hold_interrupts() override { ++depth_; }
  void allow_interrupts() override { --depth_; }

  // Aborts when a guard byte changed or the interrupt flag is unbalanced.
  void check() const {
    for (const auto* memory : {&colour_, &mono_})
      for (std::size_t i = 0; i < guard; ++i)
        if ((*memory)[i] != pattern || (*memory)[memory->size() - 1 - i] != pattern) std::abort();
    if (depth_ != 0) std::abort();
  }

 private:
  std::vector<std::uint8_t> colour_, mono_;
  vantwin::platform::VideoMode mode_{3, 80};
  bool phase_ = false;
  int depth_ = 0;
};

}  // namespace fuzzing
