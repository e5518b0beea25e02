/*
 * Computes relative luminance and contrast ratio as WCAG 2 defines them, and uses them to adjust
 * Qt palettes so that each text colour reaches MinimumContrast against its background.
 * WindowPalette and ReplyListPalette start from a copied palette, set the backgrounds, then pass
 * each text/background role pair to MakeReadable. MakeReadable either turns the text black or
 * white (Extreme) or steps the background towards black or white in twentieths (MoveBackground),
 * in an order chosen by TKeep. Only the Active and Inactive groups are adjusted; Disabled colours
 * are copied or set but never checked.
 */
#include "Colours.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts one sRGB channel in 0..1 to linear light: below the 0.04045 knee the curve is a
// straight line, above it a 2.4 power; for example 0.5 gives ((0.555) / 1.055)^2.4 ≈ 0.214.
double Linear(double AChannel) {
  return AChannel <= 0.04045 ? AChannel / 12.92 : std::pow((AChannel + 0.055) / 1.055, 2.4);
}

// A per-channel linear blend, rounded: AShare 0 gives AFrom, 1 gives ATo. Alpha is not carried
// over, so the result is opaque.
QColor Mix(const QColor& AFrom, const QColor& ATo, double AShare) {
  const auto channel = [AShare](int AFrom, int ATo) {
    return static_cast<int>(std::lround(AFrom + (ATo - AFrom) * AShare));
  };
  return QColor(channel(AFrom.red(), ATo.red()), channel(AFrom.green(), ATo.green()),
                channel(AFrom.blue(), ATo.blue()));
}

// Black or white, whichever stands further from ABackground.
QColor Extreme(const QColor& ABackground) {
  // Ties go to black; black wins for any background with luminance above about 0.179, where both
  // ratios are equal.
  return ContrastRatio(Qt::black, ABackground) >= ContrastRatio(Qt::white, ABackground)
             ? QColor(Qt::black)
             : QColor(Qt::white);
}

// Moves ABackground towards black or white, away from AText, by the least step that makes the pair
// readable. False when even black or white is not enough (a grey text).
bool MoveBackground(const QColor& AText, QColor& VBackground) {
  // Text lighter than the background darkens the background; otherwise, equal luminance included,
  // it lightens.
  const QColor away = Luminance(AText) > Luminance(VBackground) ? Qt::black : Qt::white;
  // Tries 5 %, 10 %, … 100 % of the way; the first step that reaches MinimumContrast is kept, so
  // the change is the smallest of these twenty, and VBackground is left as it was when none does.
  for (int step = 1; step <= 20; ++step) {
    const QColor moved = Mix(VBackground, away, step / 20.0);
    if (ContrastRatio(AText, moved) >= MinimumContrast) {
      VBackground = moved;
      return true;
    }
  }
  return false;
}

enum class TKeep { Background, Text };

// Makes the pair readable. Keeping the background: the text turns black or white, and only if
// that is not enough the background moves too. Keeping the text: the background moves first.
void MakeReadable(QColor& VText, QColor& VBackground, TKeep AKeep) {
  if (ContrastRatio(VText, VBackground) >= MinimumContrast) return;
  // Keeping the text: only the background moves; if even black or white fails, the text is changed
  // below as well.
  if (AKeep == TKeep::Text && MoveBackground(VText, VBackground)) return;
  VText = Extreme(VBackground);
  // The background moves only if black or white text alone falls short; the result is not checked,
  // so the pair can end below MinimumContrast.
  if (ContrastRatio(VText, VBackground) < MinimumContrast) MoveBackground(VText, VBackground);
}

void MakeReadable(QPalette& VPalette, QPalette::ColorRole AText, QPalette::ColorRole ABackground,
                  TKeep AKeep) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    QColor text = VPalette.color(group, AText);
    QColor background = VPalette.color(group, ABackground);
    // Alpha is forced to 255 because the contrast is judged on RGB alone, and the adjusted colours
    // are written back opaque.
    text.setAlpha(255);
    background.setAlpha(255);
    MakeReadable(text, background, AKeep);
    VPalette.setColor(group, AText, text);
    VPalette.setColor(group, ABackground, background);
  }
}

}  // namespace

double Luminance(const QColor& AColour) {
  const QColor rgb = AColour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// The order of the arguments doesn't matter; black against white gives 1.05 / 0.05 = 21.
double ContrastRatio(const QColor& AFirst, const QColor& ASecond) {
  const double a = Luminance(AFirst);
  const double b = Luminance(ASecond);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QPalette WindowPalette(const QPalette& ATheme) {
  QPalette palette = ATheme;
  // The window background is replaced before the readability pass, so WindowText is checked
  // against the button face.
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Window, ATheme.color(group, QPalette::Button));
  MakeReadable(palette, QPalette::WindowText, QPalette::Window, TKeep::Background);
  MakeReadable(palette, QPalette::ButtonText, QPalette::Button, TKeep::Background);
  MakeReadable(palette, QPalette::Text, QPalette::Base, TKeep::Background);
  // Selection colours keep their text: the highlight background is moved first.
  MakeReadable(palette, QPalette::HighlightedText, QPalette::Highlight, TKeep::Text);
  return palette;
}

QPalette ReplyListPalette(const QPalette& AWindow) {
  QPalette palette = AWindow;
  const QColor text = AWindow.color(QPalette::Active, QPalette::Text);
  const QColor light = QColor::fromRgb(ListLightBackground);
  const QColor dark = QColor::fromRgb(ListDarkBackground);
  // Ties go to the light background.
  const QColor background = ContrastRatio(text, light) >= ContrastRatio(text, dark) ? light : dark;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, background);
  MakeReadable(palette, QPalette::Text, QPalette::Base, TKeep::Background);
  return palette;
}
