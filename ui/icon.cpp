#include "ui/icon.h"

#include <QPixmap>

#include "ui/icons/korvel_16.xpm"
#include "ui/icons/korvel_32.xpm"

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(korvel_16_xpm));
  icon.addPixmap(QPixmap(korvel_32_xpm));
  return icon;
}

QImage ProgramIconImage(int size) {
  const QImage design(size % 32 == 0 ? korvel_32_xpm : korvel_16_xpm);
  return design.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
