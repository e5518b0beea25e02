// The program's icon, in every size it is drawn in (from the executable's resources).
#pragma once

#include <QIcon>

QIcon ProgramIcon();
