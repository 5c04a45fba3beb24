// SPDX-License-Identifier: MIT
#include <cmath>
#include <numbers>

#include <vantwin/platform/terminal/palette.hpp>

namespace vantwin::platform {
namespace {

// Chooses a palette entry for an adapter colour by measured colour difference. nearest_entry()
// hands the wanted and the reported RGB values to ciede2000(), which takes each through linear()
// and lab_of() to CIELAB and leaves the distance to ciede2000_lab(). The functions keep no state
// between calls.
double linear(std::uint8_t channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Lab lab_of(Rgb c) {
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // Near black a straight line replaces the cube root; both give 24/116 at the threshold, so the
  // curve has no jump.
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double pow7(double v) { return v * v * v * v * v * v * v; }

// The hue angle in degrees, 0 for a grey.
double hue(double a, double b) {
  if (a == 0.0 && b == 0.0) return 0.0;
  const double h = degrees(std::atan2(b, a));
  // atan2 gives -180 to 180; the hue arithmetic below needs 0 to 360, so -90 becomes 270.
  return h < 0.0 ? h + 360.0 : h;
}

}  // namespace

// CIEDE2000 as Sharma, Wu and Dalal write it out (2005), kL = kC = kH = 1.
double ciede2000_lab(Lab p, Lab q) {
  const double c_mean = (std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2.0;
  const double g = 0.5 * (1.0 - std::sqrt(pow7(c_mean) / (pow7(c_mean) + pow7(25.0))));
  const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
  const double c1 = std::hypot(a1, p.b), c2 = std::hypot(a2, q.b);
  const double h1 = hue(a1, p.b), h2 = hue(a2, q.b);
  double dh = 0.0;
  if (c1 * c2 != 0.0) {
    dh = h2 - h1;
    // Takes the shorter way round the circle: from hue 350 to 10 the plain difference is -340,
    // which becomes 20.
    if (dh > 180.0) dh -= 360.0;
    if (dh < -180.0) dh += 360.0;
  }
  const double dl = q.l - p.l, dc = c2 - c1;
  const double big_dh = 2.0 * std::sqrt(c1 * c2) * std::sin(radians(dh / 2.0));
  const double l_mean = (p.l + q.l) / 2.0, cp_mean = (c1 + c2) / 2.0;
  // With a grey on either side the sum stands as it is: the grey's hue is 0, so the sum is the
  // other colour's hue.
  double h_mean = h1 + h2;
  if (c1 * c2 != 0.0) {
    // Hues more than 180 apart are averaged across 0: 350 and 20 give (370 - 360) / 2 = 5, not
    // 185.
    h_mean = std::abs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0 : (h1 + h2 + (h1 + h2 < 360.0 ? 360.0 : -360.0)) / 2.0;
  }
  const double t = 1.0 - 0.17 * std::cos(radians(h_mean - 30.0)) + 0.24 * std::cos(radians(2.0 * h_mean)) +
                   0.32 * std::cos(radians(3.0 * h_mean + 6.0)) - 0.20 * std::cos(radians(4.0 * h_mean - 63.0));
  const double rotation = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
  const double rc = 2.0 * std::sqrt(pow7(cp_mean) / (pow7(cp_mean) + pow7(25.0)));
  const double sl = 1.0 + 0.015 * std::pow(l_mean - 50.0, 2.0) / std::sqrt(20.0 + std::pow(l_mean - 50.0, 2.0));
  const double sc = 1.0 + 0.045 * cp_mean, sh = 1.0 + 0.015 * cp_mean * t;
  const double rt = -std::sin(radians(2.0 * rotation)) * rc;
  const double x = dl / sl, y = dc / sc, z = big_dh / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

double ciede2000(Rgb first, Rgb second) { return ciede2000_lab(lab_of(first), lab_of(second)); }

int nearest_entry(int colour, const std::array<std::optional<Rgb>, 256>& reported) {
  const int ansi = ansi_colour(colour), fixed = fixed_neighbours[static_cast<std::size_t>(colour & 15)];
  const auto& own = reported[static_cast<std::size_t>(ansi)];
  const auto& neighbour = reported[static_cast<std::size_t>(fixed)];
  // Without both reports there is nothing to compare, so the fixed choice stands.
  if (!own || !neighbour) return colour_256(colour);
  const Rgb want = adapter_rgb[static_cast<std::size_t>(colour & 15)];
  const double own_difference = ciede2000(want, *own);
  // This comes before the comparison, so an ANSI entry at difference 6 is kept even where the
  // neighbour is at 1. Beyond the limit, a tie also goes to ANSI.
  if (own_difference <= same_colour) return ansi;
  return ciede2000(want, *neighbour) < own_difference ? fixed : ansi;
}

}  // namespace vantwin::platform
