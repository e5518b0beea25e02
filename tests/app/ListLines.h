// The reply list's lines, for window tests.
#pragma once

#include <QListWidget>
#include <QStringList>

inline QStringList Lines(const QListWidget* AList) {
  QStringList lines;
  for (int i = 0; i < AList->count(); ++i)
    lines << AList->item(i)->text();
  return lines;
}
