// SPDX-License-Identifier: MIT
#pragma once
// The window routines in checked form: `int` parameters, each checked to fit
// its 16-bit one, and an error (platform::CallError, call_error.hpp) where the
// faithful routine would do nothing or only write a message: no window
// stack, a 31st window, one whose cells do not fit into WSAVE, one that is
// smaller than 1x1 or leaves the 80x25 screen (with its shadow), CLOSEWIN
// with no window open, a text routine with none, a WINPRINT mode outside
// 1-6, text code page 437 cannot hold. Nothing is drawn or changed when
// they throw; otherwise they call the faithful routine and do just what it
// does.
//
//   using namespace vantwin::windows::checked;
//   OPENWIN(row, col, 3, 42, FNATTR(colour::bright_white, colour::brown), frame::double_line, shadow::below_right,
//   grow::from_centre); WINPRINT(caption::top_centre, "═ Übersicht ═");  // UTF-8
#include <cstdint>
#include <string>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/call_error.hpp>
#include <vantwin/windows/codes.hpp>

namespace vantwin::windows::checked {

// The names of codes.hpp, here too.
namespace colour = windows::colour;
namespace frame = windows::frame;
namespace shadow = windows::shadow;
namespace grow = windows::grow;
namespace caption = windows::caption;
using windows::attribute;

// Code page 437 bytes, to be taken as they stand (a record's text, say).
struct Cp437 {
  std::string_view bytes;
};

// The checked routines' text: UTF-8 (a plain string or a u8 literal),
// converted to code page 437, or code page 437 bytes marked as Cp437{...}.
class Text {
 public:
  Text(std::string_view utf8) : text_(utf8) {}
  Text(const char* utf8) : text_(utf8) {}
  Text(const std::string& utf8) : text_(utf8) {}
  Text(std::u8string_view utf8) : text_(reinterpret_cast<const char*>(utf8.data()), utf8.size()) {}
  Text(const char8_t* utf8) : Text(std::u8string_view(utf8)) {}
  Text(Cp437 cp437) : text_(cp437.bytes), cp437_(true) {}
  // The code page 437 bytes, or error 5 for `routine`.
  VANTWIN_EXPORT std::string cp437_for(const char* routine) const;

 private:
  std::string_view text_;
  bool cp437_ = false;
};

// Each routine here is an object that is called (OPENWIN(...)), not a
// function: with `using namespace` of both this namespace and
// vantwin::windows, a call of OPENWIN names two things and does not
// compile, where overloads would quietly pick the faithful routine for
// int16_t arguments and this one for int literals. Import one namespace,
// and name the other's routines in full (vantwin::windows::OPENWIN).
namespace calls {
struct OpenWin {
  VANTWIN_EXPORT void operator()(int row, int col, int high, int wide, int attr, int style, int shadow, int grow) const;
};
// Below 3x3 (which draws nothing) or off the screen: an error.
struct DrawFrame {
  VANTWIN_EXPORT void operator()(int top, int left, int height, int width, int attr, int style) const;
};
struct CloseWin {
  VANTWIN_EXPORT void operator()() const;
};
// A foreground of 0-31 (16-31 blinking) and a background of 0-7.
struct FnAttr {
  VANTWIN_EXPORT std::int16_t operator()(int foreground, int background) const;
};
struct WinPrint {
  VANTWIN_EXPORT void operator()(int mode, const Text& text) const;
};
struct ClearWin {
  VANTWIN_EXPORT void operator()() const;
};
struct WinPrintAt {
  VANTWIN_EXPORT void operator()(int row, int column, const Text& text) const;
};
struct WinCenter {
  VANTWIN_EXPORT void operator()(int row, const Text& text) const;
};
}  // namespace calls

inline constexpr calls::OpenWin OPENWIN{};
inline constexpr calls::DrawFrame DRAWFRAME{};
inline constexpr calls::CloseWin CLOSEWIN{};
inline constexpr calls::FnAttr FNATTR{};
inline constexpr calls::WinPrint WINPRINT{};
inline constexpr calls::ClearWin CLEARWIN{};
inline constexpr calls::WinPrintAt WINPRINTAT{};
inline constexpr calls::WinCenter WINCENTER{};

}  // namespace vantwin::windows::checked
