#include "Clock.h"

#include <vector>

namespace {

// A piece of a date/time format: a run of one unquoted letter ("hh", "t"), a quoted literal with
// its quotes ("'h'"), or one other character.
struct TPiece {
  QString Text;
  bool Field = false;  // a run of letters
};

std::vector<TPiece> SplitFormat(const QString& AFormat) {
  std::vector<TPiece> pieces;
  for (qsizetype i = 0; i < AFormat.size();) {
    const QChar c = AFormat[i];
    qsizetype end = i + 1;
    if (c == u'\'') {
      while (end < AFormat.size() && AFormat[end] != u'\'')
        ++end;
      end = std::min(end + 1, AFormat.size());  // the closing quote ('' is an empty literal)
    } else if (c.isLetter()) {
      while (end < AFormat.size() && AFormat[end] == c)
        ++end;
    }
    pieces.push_back({AFormat.mid(i, end - i), c.isLetter()});
    i = end;
  }
  return pieces;
}

bool IsBlank(const TPiece& APiece) {
  return !APiece.Field && APiece.Text.size() == 1 && APiece.Text[0].isSpace();
}

// What goes with a time zone that is left out: the blanks and the comma that part it from the
// time ("HH:mm:ss, t"), and brackets that hold nothing else ("[t]", "(t)").
bool IsZoneSeparator(const TPiece& APiece) {
  return IsBlank(APiece) || APiece.Text == u"," || APiece.Text == u"，" || APiece.Text == u"、";
}

bool IsOpening(const TPiece& APiece) {
  return !APiece.Field && (APiece.Text == u"(" || APiece.Text == u"[" || APiece.Text == u"（");
}

bool IsClosing(const TPiece& APiece) {
  return !APiece.Field && (APiece.Text == u")" || APiece.Text == u"]" || APiece.Text == u"）");
}

}  // namespace

QString LongTimeFormatWithoutZone(const QLocale& ALocale) {
  std::vector<TPiece> pieces = SplitFormat(ALocale.timeFormat(QLocale::LongFormat));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TPiece& piece = pieces[i];
    if (!piece.Field) continue;
    // The day periods that Qt cannot write ("B": in the morning, "b": am, pm, noon, midnight)
    // become its own morning/afternoon text in the locale's letter case.
    if (piece.Text[0] == u'B' || piece.Text[0] == u'b') piece.Text = QStringLiteral("Ap");
    if (piece.Text[0] != u't') continue;

    std::size_t first = i;
    std::size_t last = i;  // the zone's pieces: [first, last]
    std::size_t before = first;
    while (before > 0 && IsBlank(pieces[before - 1]))
      --before;
    std::size_t after = last + 1;
    while (after < pieces.size() && IsBlank(pieces[after]))
      ++after;
    if (before > 0 && after < pieces.size() && IsOpening(pieces[before - 1]) &&
        IsClosing(pieces[after])) {
      first = before - 1;
      last = after;
    }
    // The separator before the zone goes with it; a zone at the start takes the one after it.
    while (first > 0 && IsZoneSeparator(pieces[first - 1]))
      --first;
    if (first == 0) {
      while (last + 1 < pieces.size() && IsZoneSeparator(pieces[last + 1]))
        ++last;
    }
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first),
                 pieces.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    i = first - 1;  // wraps for first == 0; the loop's ++i brings it back
  }
  QString format;
  for (const TPiece& piece : pieces)
    format += piece.Text;
  return format.trimmed();
}

QString DateTimeText(std::int64_t AMsSinceEpoch, const QLocale& ALocale) {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(AMsSinceEpoch);
  return ALocale.toString(time.date(), QLocale::ShortFormat) + u' ' +
         ALocale.toString(time.time(), LongTimeFormatWithoutZone(ALocale));
}

QString ClockText(const QDateTime& ANow, const QLocale& ALocale) {
  QString text = ALocale.toString(ANow.date(), QLocale::ShortFormat);
  if (ANow.time() != QTime(0, 0)) {
    text += u' ' + ALocale.toString(ANow.time(), LongTimeFormatWithoutZone(ALocale));
  }
  return QStringLiteral("时间: ") + text;
}
