/*
 * Makes Wine's Tahoma font files known to Qt when no family named Tahoma is installed, and builds
 * fonts that ask for Tahoma with CJK families as fallbacks.
 */
#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

void RegisterTahomaMetricFont() {
  // Skipped when a Tahoma family already exists; each file is added only if it is present.
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return;
  for (const char* path :
       {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
    if (QFile::exists(QString::fromLatin1(path))) {
      QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    }
  }
}

QFont TahomaFont(int APixelSize) {
  QFont font;
  // Families are tried in this order.
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")});
  font.setPixelSize(APixelSize);
  return font;
}
