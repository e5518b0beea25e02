#include "ProgramIcon.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

QIcon ProgramIcon() {
  Q_INIT_RESOURCE(pingtool);  // the images are in this static library: keep them linked in
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/pingtool-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

namespace {

// Watches a window for its first paint, then sets the icon from the event loop and goes.
class TIconAfterFirstPaint : public QObject {
 public:
  explicit TIconAfterFirstPaint(QWidget* AWindow) : QObject(AWindow) {
    AWindow->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint) {
      AObject->removeEventFilter(this);
      QTimer::singleShot(0, qApp, [] { QApplication::setWindowIcon(ProgramIcon()); });
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void SetProgramIconAfterFirstPaint(QWidget* AWindow) {
  new TIconAfterFirstPaint(AWindow);
}
