#include "mapview/support/CoreApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace MapGeneratorTest {

namespace {

std::unique_ptr<QCoreApplication>& application()
{
    static std::unique_ptr<QCoreApplication> instance;
    return instance;
}

// Qt's network module keeps process-wide objects that are gone by the time static
// objects are destroyed, and an application destroyed after them crashes the program
// on exit. The application therefore goes when the tests end.
class ApplicationTeardown : public ::testing::Environment {
public:
    void TearDown() override { application().reset(); }
};

} // namespace

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tesselin_test";
    static char* argv[] = {name, nullptr};
    static bool teardownRegistered = false;
    application() = std::make_unique<QCoreApplication>(argc, argv);
    if (!teardownRegistered) {
        teardownRegistered = true;
        // gtest owns its environments.
        ::testing::AddGlobalTestEnvironment(new ApplicationTeardown);
    }
}

} // namespace MapGeneratorTest
