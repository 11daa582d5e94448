#include "app/TracksListWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

TracksListWidget::TracksListWidget(QWidget* parent)
    : QListWidget(parent)
{
}

void TracksListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        emit sig_removeSelectedItem();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TracksListWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Not passed on: the receivers act on the current row, which a right click
        // must not move. Item views get their mouse events in viewport coordinates.
        event->accept();
        emit sig_rightMouseButtonPressed(viewport()->mapToGlobal(event->localPos().toPoint()));
        return;
    }
    QListWidget::mousePressEvent(event);
}
