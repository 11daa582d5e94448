#include "mapview/support/CoreApplication.h"

#include <QCoreApplication>

#include <memory>

namespace MapGeneratorTest {

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tesselin_test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> application;
    application = std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace MapGeneratorTest
