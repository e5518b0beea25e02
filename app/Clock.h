// The status bar's clock.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

// The locale's long time format without its time-zone part: hours, minutes, seconds and the day
// period as the locale writes them, like a desktop clock. The zone goes with its separator and
// brackets; day periods that Qt cannot write ("B") become its morning/afternoon text.
QString LongTimeFormatWithoutZone(const QLocale& ALocale);

// A moment as the locale writes it: the short date, one blank and the long time (the history's
// times).
QString DateTimeText(std::int64_t AMsSinceEpoch, const QLocale& ALocale = QLocale());

// "时间: " followed by the short date, one blank and the long time; exactly at midnight
// (00:00:00.000) the date alone.
QString ClockText(const QDateTime& ANow, const QLocale& ALocale);
