// The reply list: lines of text the user may select several of and copy, with a context menu.
#pragma once

#include <QAction>
#include <QListWidget>

class TReplyList : public QListWidget {
  Q_OBJECT
 public:
  explicit TReplyList(QWidget* AParent);

  // The selected lines in list order, one per line, as copied; empty when nothing is selected.
  QString SelectedText() const;
  // Puts the selected lines on the clipboard (Ctrl+C, 复制); leaves it alone when none is.
  void CopySelection();

  // The context menu's entries, also reached by their keys while the list has the focus.
  QAction* CopyAction() const { return FCopyAction; }
  QAction* SelectAllAction() const { return FSelectAllAction; }

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

 private:
  QAction* FCopyAction;
  QAction* FSelectAllAction;
};
