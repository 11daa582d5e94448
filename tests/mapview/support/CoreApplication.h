#pragma once

namespace MapGeneratorTest {

// Makes the process's QCoreApplication unless one exists (a widget test may have made
// a QApplication already); it lives until the program ends.
void ensureCoreApplication();

} // namespace MapGeneratorTest
