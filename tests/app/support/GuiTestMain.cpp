// The main of every GUI test program: it replaces gtest_main, since the temporary home
// and the locale must be in place before Qt reads the environment.
#include "app/support/GuiTestEnvironment.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    AppTest::GuiTestEnvironment::prepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        AppTest::GuiTestEnvironment::prepareApplication();
        result = RUN_ALL_TESTS();
        AppTest::GuiTestEnvironment::finishProcess();
    }
    QDir(AppTest::GuiTestEnvironment::temporaryRoot()).removeRecursively();
    return result;
}
