// Text is measured and drawn with QtGui, which needs an application object. A suite that
// renders text registers this environment once: it makes one on the offscreen platform
// (no display) unless the suite already has one.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

class OffscreenGuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fApplication = std::make_unique<QGuiApplication>(fArgc, fArgv);
  }
  void TearDown() override { fApplication.reset(); }

 private:
  int fArgc = 1;
  char fName[16] = "strovane-tests";
  char* fArgv[2] = {fName, nullptr};
  std::unique_ptr<QGuiApplication> fApplication;
};
