#pragma once
// A fresh application object on Qt's offscreen platform for each test, with
// a Wine prefix of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/settings.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/test_prefix.h"
#include "ui/application.h"

class UiTest : public testing::Test {
 protected:
  UiTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A click on "Start" downloads from where nothing listens.
    setenv("KORVEL_BASE_ADDRESS", LoopbackUrl(ClosedPort(), "/Downloads/").c_str(), 1);
    application_ = std::make_unique<TApplication>("ui_tests");
    application_->Title = kApplicationTitle;
  }

  TTestPrefix prefix_;
  std::unique_ptr<TApplication> application_;
};

// Runs `action` on the modal window that appears next, once it is shown.
void OnNextModal(std::function<void(QWidget* modal)> action);
