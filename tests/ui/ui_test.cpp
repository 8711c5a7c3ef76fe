/*
 * Polls every millisecond for a shown modal window, then runs a one-off action on it from within
 * that window's event loop.
 */
#include "tests/ui/ui_test.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

void OnNextModal(std::function<void(QWidget* modal)> action) {
  auto* timer = new QTimer(QApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
      timer->stop();
      // deleteLater, because the timer is still inside its timeout signal here.
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start(1);
}
