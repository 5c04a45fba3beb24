// SPDX-License-Identifier: MIT
// Fuzzes the reading of the machine a module hands on. An input whose first
// byte is odd is taken as a carrier's body behind a true header (the right
// magic, version, length and checksum), so that the body's reading is
// reached; an even one as the whole carrier. Whatever comes, nothing is read
// outside it, and what is taken is within the page and the keys' ranges and
// goes round again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vantwin/platform/terminal/carrier.hpp>

namespace carrier = vantwin::platform::carrier;

namespace {

void put_number(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string behind_a_true_header(std::string_view body) {
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (char c : body) sum = (sum ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  std::string out("VANTWIN\x01", 8);
  put_number(out, carrier::version, 4);
  put_number(out, body.size(), 4);
  put_number(out, sum, 8);
  return out.append(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string bytes = (data[0] & 1) != 0 ? behind_a_true_header(rest) : std::string(rest);
  const auto machine = carrier::decode(bytes);
  if (!machine) return 0;
  const auto& c = machine->console;
  if (c.row < 1 || c.row > 25 || c.column < 1 || c.column > 80 || c.foreground > 15 || c.background > 7) std::abort();
  if (machine->keys.size() > carrier::most_keys) std::abort();
  if (!carrier::decode(carrier::encode(*machine))) std::abort();
  return 0;
}
