// Start-up: the application object, fonts and icon, the main window, the message loop.
#include <QApplication>
#include <cstdio>

#include "Fonts.h"
#include "IdException.h"
#include "IdPrivileges.h"
#include "ProgramIcon.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // Before anything can load code into this process (Qt's plugins, the theme's modules): the
  // raw-socket right, where the program holds it, goes to a helper process of its own, and this
  // process gives up every privilege for good.
  try {
    SeparatePrivileges();
  } catch (const EIdException& e) {
    std::fprintf(stderr, "pingtool: cannot give up its privileges (%s)\n", e.what());
    return 1;
  }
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
