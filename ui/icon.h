#pragma once
// The program's own icon: a white K over a progress bar, 16 by 16 for the
// title bar and 32 by 32 for the taskbar, in 16 colours.

#include <QIcon>

QIcon ProgramIcon();
