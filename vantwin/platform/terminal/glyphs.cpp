// SPDX-License-Identifier: MIT
#include <optional>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/glyphs.hpp>

namespace vantwin::platform {
namespace {

// ---- The tables ------------------------------------------------------------

// The ASCII stand-in of every code, for a character set that lacks the
// glyph: a letter without its accent, a shape like it. Codes 32-126 are
// ASCII and stand for themselves.
// clang-format off
constexpr std::string_view low_stand_ins =   // 0-31: ☺☻♥♦♣♠•◘○◙♂♀♪♫☼ ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr std::string_view high_stand_ins =  // 127-255
    "^"
    "CueaaaaceeeiiiAA"   // ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"   // ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--%%!<>"   // áíóúñÑªº¿⌐¬½¼¡«»
    ":%#|++++++|+++++"   // ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++=++"   // └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#####"   // ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8oen"   // αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><||/~o..vn2# ";  // ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ (no-break space)
// clang-format on
static_assert(low_stand_ins.size() == 32 && high_stand_ins.size() == 129);

// Each line of code page 437 as its single-line counterpart in the DEC
// line-drawing set (the letter acsc maps): the set has no double lines.
struct Line {
  char32_t glyph;
  char letter;
};
// clang-format off
constexpr Line lines[] = {
    {U'─', 'q'}, {U'│', 'x'}, {U'┌', 'l'}, {U'┐', 'k'}, {U'└', 'm'}, {U'┘', 'j'},
    {U'├', 't'}, {U'┤', 'u'}, {U'┬', 'w'}, {U'┴', 'v'}, {U'┼', 'n'},
    {U'═', 'q'}, {U'║', 'x'},
    {U'╒', 'l'}, {U'╓', 'l'}, {U'╔', 'l'}, {U'╕', 'k'}, {U'╖', 'k'}, {U'╗', 'k'},
    {U'╘', 'm'}, {U'╙', 'm'}, {U'╚', 'm'}, {U'╛', 'j'}, {U'╜', 'j'}, {U'╝', 'j'},
    {U'╞', 't'}, {U'╟', 't'}, {U'╠', 't'}, {U'╡', 'u'}, {U'╢', 'u'}, {U'╣', 'u'},
    {U'╤', 'w'}, {U'╥', 'w'}, {U'╦', 'w'}, {U'╧', 'v'}, {U'╨', 'v'}, {U'╩', 'v'},
    {U'╪', 'n'}, {U'╫', 'n'}, {U'╬', 'n'},
};
// clang-format on

std::optional<char> line_letter(char32_t glyph) {
  for (const Line& line : lines)
    if (line.glyph == glyph) return line.letter;
  return std::nullopt;
}

// ---- Building --------------------------------------------------------------

Glyph one_byte(char byte) {
  Glyph g;
  g.bytes[0] = byte;
  g.size = 1;
  return g;
}

// The character acsc maps `letter` of the DEC set to, where it has one: only
// a printable ASCII one, since another would be a byte the locale's set may
// lack.
std::optional<char> acs_char(const LineDrawingSet& set, char letter) {
  for (std::size_t i = 0; i + 1 < set.acsc.size(); i += 2)
    if (set.acsc[i] == letter && set.acsc[i + 1] > ' ' && set.acsc[i + 1] < 0x7F) return set.acsc[i + 1];
  return std::nullopt;
}

// The ASCII stand-in for code `code` where a character set lacks its glyph
// and the terminal has no line for it.
char ascii_stand_in(std::uint8_t code) {
  if (code < 32) return low_stand_ins[code];
  if (code < 127) return static_cast<char>(code);
  return high_stand_ins[code - 127u];
}

}  // namespace

Glyphs::Glyphs() {
  for (unsigned code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    static_cast<utf8::Encoded&>(table_[code]) = utf8::encode(cp437_to_unicode(c));
    table_[code].line = line_letter(cp437_to_unicode(c)).has_value();
  }
}

Glyphs::Glyphs(std::string_view codeset, const LineDrawingSet& set) : Glyphs() {
  if (charset::is_utf8(codeset)) return;
  std::array<char32_t, 256> unicode{};
  for (unsigned code = 0; code < 256; ++code) unicode[code] = cp437_to_unicode(static_cast<std::uint8_t>(code));
  const auto in_set = charset::single_bytes(codeset, unicode);
  const bool can_shift = !set.smacs.empty() && !set.rmacs.empty();
  for (unsigned code = 0; code < 256; ++code) {
    Glyph& g = table_[code];
    const bool line = g.line;
    const auto letter = line_letter(unicode[code]);
    const auto acs = letter && can_shift ? acs_char(set, *letter) : std::nullopt;
    // ASCII as itself (every locale's set holds it), then the set's own
    // byte, then a line of the line-drawing set, then the stand-in.
    const char ascii = ascii_stand_in(static_cast<std::uint8_t>(code));
    const char byte = code >= 32 && code < 127 ? ascii : in_set[code] ? *in_set[code] : acs ? *acs : ascii;
    g = one_byte(byte);
    g.line = line;
    g.alternate = !(code >= 32 && code < 127) && !in_set[code] && acs.has_value();
    uses_alternate_ = uses_alternate_ || g.alternate;
  }
  if (uses_alternate_) {
    smacs_ = set.smacs;
    rmacs_ = set.rmacs;
    enacs_ = set.enacs;
  }
}

}  // namespace vantwin::platform
