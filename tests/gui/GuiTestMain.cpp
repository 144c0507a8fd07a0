// Widgets are tested on the offscreen platform: real widgets, no screen.

#include "app/ApplicationInfo.h"
#include "platform/qt/QtWindowSystem.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    platform::ConfigureApplication(application, {app::kApplicationName, app::kApplicationVersion, "barrelo.png"});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
