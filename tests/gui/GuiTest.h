#pragma once

#include "ToolApp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

// Runs a Qt Test class inside the application object, with the settings hives pointed at a
// fresh temporary folder so that no test reads or writes the user's real settings.
#define VARNHOLD_GUI_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        QTemporaryDir home;                                                                        \
        if (!home.isValid()) {                                                                     \
            return 1;                                                                              \
        }                                                                                          \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));                    \
        qputenv("WINEPREFIX", QFile::encodeName(home.filePath("wine")));                           \
        qputenv("HOME", QFile::encodeName(home.path()));                                           \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        CToolApp app(argc, argv);                                                                  \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
