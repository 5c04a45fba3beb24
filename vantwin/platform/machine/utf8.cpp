// SPDX-License-Identifier: MIT
#include <vantwin/platform/machine/utf8.hpp>

namespace vantwin::platform::utf8 {
namespace {

// Decodes UTF-8 with a small state machine: a lead byte found in the table sets how many
// continuations must follow, and each of them adds six bits. The checks on the value wait for the
// last byte.
struct Lead {
  std::uint8_t low, high;  // the lead bytes of this length
  int continuations;
  char32_t mask;
};
constexpr Lead leads[] = {{0xC2, 0xDF, 1, 0x1F}, {0xE0, 0xEF, 2, 0x0F}, {0xF0, 0xF4, 3, 0x07}};
// The smallest code point each length may carry; below it is overlong.
constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};

}  // namespace

Decoder::Result Decoder::feed(std::uint8_t byte) {
  if (remaining_ == 0) {
    if (byte < 0x80) return {Status::done, byte};
    for (const Lead& lead : leads)
      if (byte >= lead.low && byte <= lead.high) {
        length_ = remaining_ = lead.continuations;
        code_point_ = byte & lead.mask;
        return {Status::pending};
      }
    return {Status::invalid};
  }
  if ((byte & 0xC0) != 0x80) {
    // Back to the start state, so that the same byte fed again is read as a first byte.
    remaining_ = 0;
    return {Status::cut};
  }
  // E2 82 AC: 0x2, then 0x82, then 0x20AC.
  code_point_ = code_point_ << 6 | (byte & 0x3Fu);
  if (--remaining_ > 0) return {Status::pending};
  // E0 80 80 gives 0, below 0x800 for two continuations.
  const bool overlong = code_point_ < smallest[length_];
  const bool surrogate = code_point_ >= 0xD800 && code_point_ <= 0xDFFF;
  if (overlong || surrogate || code_point_ > 0x10FFFF) return {Status::invalid};
  return {Status::done, code_point_};
}

}  // namespace vantwin::platform::utf8
