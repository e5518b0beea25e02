// Start-up: the application object, fonts and icon, the main window, the message loop.
#include <QApplication>

#include "Fonts.h"
#include "ProgramIcon.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Wayland docks and task switchers find the icon through the installed desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pingtool.PingTool"));
  RegisterTahomaMetricFont();

  // Every top-level window has its own taskbar button here; the window is created with its
  // controls, clock and echo client, then shown.
  TForm1 Form1;
  SetProgramIconAfterFirstPaint(&Form1);  // the window has no icon of its own
  Form1.show();
  return application.exec();  // FormDestroy runs when Form1 goes, after its window was closed
}
