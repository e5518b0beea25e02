/*
 * Gives the reply list multi-line selection and a context menu of its actions. The copy action and
 * the Ctrl+C caught in keyPressEvent both call CopySelection, which puts on the clipboard the
 * selected lines that SelectedText joins.
 */
#include "ReplyList.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStringList>

TReplyList::TReplyList(QWidget* AParent) : QListWidget(AParent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);

  FCopyAction = new QAction(QStringLiteral("复制"), this);
  FCopyAction->setShortcut(QKeySequence::Copy);
  // With the widget context, the copy and select-all keys act only while the list has the focus.
  FCopyAction->setShortcutContext(Qt::WidgetShortcut);
  FCopyAction->setShortcutVisibleInContextMenu(true);
  // It starts disabled because a new list has nothing selected; the selection-change handler below
  // keeps it in step.
  FCopyAction->setEnabled(false);
  connect(FCopyAction, &QAction::triggered, this, &TReplyList::CopySelection);

  FSelectAllAction = new QAction(QStringLiteral("全选"), this);
  FSelectAllAction->setShortcut(QKeySequence::SelectAll);
  FSelectAllAction->setShortcutContext(Qt::WidgetShortcut);
  FSelectAllAction->setShortcutVisibleInContextMenu(true);
  connect(FSelectAllAction, &QAction::triggered, this, &QAbstractItemView::selectAll);

  addAction(FCopyAction);
  addAction(FSelectAllAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(this, &QListWidget::itemSelectionChanged, this,
          [this] { FCopyAction->setEnabled(!selectedItems().isEmpty()); });
}

QString TReplyList::SelectedText() const {
  QStringList lines;
  // Rows are walked by index, so the lines come out in list order whatever order they were
  // selected in.
  for (int i = 0; i < count(); ++i) {
    if (item(i)->isSelected()) lines << item(i)->text();
  }
  return lines.join(u'\n');
}

void TReplyList::CopySelection() {
  if (selectedItems().isEmpty()) return;
  QApplication::clipboard()->setText(SelectedText());
}

void TReplyList::keyPressEvent(QKeyEvent* AEvent) {
  // The view's own Ctrl+C copies the current line only.
  if (AEvent->matches(QKeySequence::Copy)) {
    CopySelection();
    AEvent->accept();
    return;
  }
  QListWidget::keyPressEvent(AEvent);
}
