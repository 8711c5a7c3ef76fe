#pragma once
// The program's own icon: a white K over a progress bar, 16 by 16 for the
// title bar and 32 by 32 for the taskbar, in 16 colours.

#include <QIcon>
#include <QImage>

QIcon ProgramIcon();

// The icon at `size` pixels square for the desktop's icon theme: the 16 or
// 32 pixel design, or the larger of them that divides `size`, each pixel
// grown to a square so that the picture stays sharp.
QImage ProgramIconImage(int size);
