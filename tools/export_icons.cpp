// Writes the program's icon as korvel-updater-<size>.png, for the sizes
// given, into the folder given: the icons of the desktop's icon theme.
//
//   export_icons FOLDER SIZE...

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: export_icons FOLDER SIZE...\n", stderr);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string file = std::string(argv[1]) + "/korvel-updater-" + argv[i] + ".png";
    if (size < 16 || size % 16 != 0 || !ProgramIconImage(size).save(QString::fromStdString(file), "PNG")) {
      std::fprintf(stderr, "export_icons: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
