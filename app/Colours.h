// The window's colours: the desktop theme's, made readable where they fall short, with the reply
// list's light-blue background turned dark in a dark theme.
#pragma once

#include <QColor>
#include <QPalette>

// Every text in the window stands out at least this much against its background (WCAG's 7 : 1).
inline constexpr double MinimumContrast = 7.0;

// The relative luminance of a colour (WCAG 2): 0 for black, 1 for white.
double Luminance(const QColor& AColour);
// How far two colours stand apart, from 1 (alike) to 21 (black and white).
double ContrastRatio(const QColor& AFirst, const QColor& ASecond);

// The reply list's background in a light theme: the end of an inactive title bar's gradient on the
// classic desktop; and the same blue at the lightness of a dark theme's views.
inline constexpr QRgb ListLightBackground = qRgb(215, 228, 242);
inline constexpr QRgb ListDarkBackground = qRgb(33, 46, 59);

// The window's palette from the theme's: the button face as the window's background, and every
// text colour (window, button, box and selection texts) moved to black or white, or the
// selection's background darkened or lightened, where the theme's pair falls short of
// MinimumContrast. Active and inactive colours alike.
QPalette WindowPalette(const QPalette& ATheme);
// The reply list's palette from the window's: the light or the dark list background, whichever
// stands further from the theme's text, and a text colour readable on it.
QPalette ReplyListPalette(const QPalette& AWindow);
