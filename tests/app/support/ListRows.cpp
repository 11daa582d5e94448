/*
 * Reads each row's text by index, from row 0 to count() - 1.
 */
#include "app/support/ListRows.h"

#include <QListWidget>

namespace AppTest {

QStringList rowsOf(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace AppTest
