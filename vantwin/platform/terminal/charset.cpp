// SPDX-License-Identifier: MIT
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>

#include <vantwin/platform/terminal/charset.hpp>

namespace vantwin::platform::charset {
namespace {

constexpr const char* unicode = "UTF-32LE";

// An iconv conversion for as long as it lives.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (valid()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; the bytes written to `out`, or the error.
  struct Outcome {
    std::size_t written = 0;
    int error = 0;
  };
  Outcome convert(const char* in, std::size_t in_size, char* out, std::size_t out_size) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // from the initial shift state
    char* in_at = const_cast<char*>(in);
    char* out_at = out;
    std::size_t in_left = in_size, out_left = out_size;
    if (::iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {0, errno};
    // A stateful set may need to shift back at the end.
    if (::iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {0, errno};
    return {static_cast<std::size_t>(out_at - out), 0};
  }

 private:
  iconv_t cd_;
};

char32_t from_utf32le(const char* bytes) {
  char32_t ch = 0;
  for (int i = 3; i >= 0; --i) ch = ch << 8 | static_cast<unsigned char>(bytes[i]);
  return ch;
}

}  // namespace

std::string from_environment() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  // A locale that is not installed leaves a program in the C locale.
  if (locale == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

bool is_utf8(std::string_view codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

std::vector<std::optional<char>> single_bytes(std::string_view codeset, std::span<const char32_t> chars) {
  std::vector<std::optional<char>> bytes(chars.size());
  Iconv to_set{std::string(codeset), "UTF-8"};
  if (!to_set.valid()) return bytes;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto in = utf8::encode(chars[i]);
    char out[16];
    const auto outcome = to_set.convert(in.bytes.data(), in.size, out, sizeof out);
    if (outcome.error == 0 && outcome.written == 1) bytes[i] = out[0];
  }
  return bytes;
}

// ---- Typed text ------------------------------------------------------------

// Bytes of a character not yet complete, tried on iconv as each one comes.
struct Decoder::Converter {
  explicit Converter(std::string_view codeset) : iconv(unicode, std::string(codeset)) {}
  Iconv iconv;
  std::array<char, 8> pending{};
  std::size_t size = 0;
};

Decoder::Decoder(std::string_view codeset) {
  if (!is_utf8(codeset)) converter_ = std::make_unique<Converter>(codeset);
}

Decoder::Decoder() = default;
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::reset() {
  if (converter_) converter_->size = 0;
  utf8_.reset();
}

Decoder::Result Decoder::feed(std::uint8_t byte) {
  if (!converter_) return utf8_.feed(byte);
  Converter& c = *converter_;
  if (c.size == 0 && byte < 0x80) return {Status::done, byte};  // ASCII, as in every locale's set
  if (c.size > 0 && byte < 0x20) {
    c.size = 0;
    return {Status::cut};
  }
  c.pending[c.size++] = static_cast<char>(byte);
  char out[8];
  const auto outcome =
      c.iconv.valid() ? c.iconv.convert(c.pending.data(), c.size, out, sizeof out) : Iconv::Outcome{0, EILSEQ};
  if (outcome.error == EINVAL && c.size < c.pending.size()) return {Status::pending};
  c.size = 0;
  if (outcome.error != 0 || outcome.written != 4) return {Status::invalid};
  return {Status::done, from_utf32le(out)};
}

}  // namespace vantwin::platform::charset
