#pragma once

#include <QStringList>

class QListWidget;

namespace AppTest {

// The texts of a list's rows, top to bottom.
QStringList rowsOf(const QListWidget* list);

} // namespace AppTest
