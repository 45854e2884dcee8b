// Colours: red, green, blue and alpha from 0 to 1.
#pragma once

#include <string>

namespace qvt::ui {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  // Components from 0 to 255, as the screens give them ("RGB (100, 185, 56)").
  static Color RGB(int r, int g, int b, double alpha = 1.0) {
    return {r / 255.0, g / 255.0, b / 255.0, alpha};
  }
  static Color White(double white = 1.0, double alpha = 1.0) { return {white, white, white, alpha}; }

  static Color Clear() { return {0, 0, 0, 0}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color DarkGray() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}; }
  static Color Gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color LightGray() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
  static Color Red() { return {1, 0, 0, 1}; }
  static Color Green() { return {0, 1, 0, 1}; }
  static Color Blue() { return {0, 0, 1, 1}; }
  static Color Yellow() { return {1, 1, 0, 1}; }
  static Color Orange() { return {1, 0.5, 0, 1}; }
  // The platform's default tint of system buttons and switches.
  static Color SystemBlue() { return RGB(0, 122, 255); }

  Color WithAlpha(double a) const { return {red, green, blue, a}; }
  bool IsClear() const { return alpha <= 0; }

  // "#RRGGBB", or "#RRGGBBAA" when not opaque.
  std::string Hex() const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace qvt::ui
