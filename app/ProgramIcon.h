// The program's icon, in every size it is drawn in (from the executable's resources).
#pragma once

#include <QIcon>

class QWidget;

QIcon ProgramIcon();

// Gives the application its icon once AWindow has painted for the first time. The first frame
// does without it, and making it is the slowest step of start-up after the fonts: the image
// readers are looked up among Qt's plugins and every size is decoded.
void SetProgramIconAfterFirstPaint(QWidget* AWindow);
