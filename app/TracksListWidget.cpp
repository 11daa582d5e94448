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

void TracksListWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click of another button is its second press: a right double click must
    // neither open nor choose the row that the left button made current.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}
