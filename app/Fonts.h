// The window's fonts: Tahoma (or a font with Tahoma's metrics), with a CJK font for Chinese text.
#pragma once

#include <QFont>

// Makes a Tahoma-metric font known to the program where the system has one outside the font
// paths (Debian's fonts-wine). Call once after the application object exists.
void RegisterTahomaMetricFont();

// Tahoma at APixelSize pixels (at 96 dpi), falling back to a CJK font for Chinese glyphs.
QFont TahomaFont(int APixelSize);
