#include "Clock.h"

QString LongTimeFormatWithoutZone(const QLocale& ALocale) {
  // Drop the unquoted time-zone letters ("t", "tt", ...) and the blanks or separators left
  // dangling around them; quoted literal text stays as it is.
  const QString format = ALocale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    result += c;
  }
  return result.simplified();
}

QString ClockText(const QDateTime& ANow, const QLocale& ALocale) {
  QString text = ALocale.toString(ANow.date(), QLocale::ShortFormat);
  if (ANow.time() != QTime(0, 0)) {
    text += u' ' + ALocale.toString(ANow.time(), LongTimeFormatWithoutZone(ALocale));
  }
  return QStringLiteral("时间: ") + text;
}
