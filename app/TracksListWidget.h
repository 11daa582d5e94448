#pragma once

#include <QListWidget>

class QKeyEvent;
class QMouseEvent;
class QPoint;

// A list that hands the Delete key and right-button presses to whoever owns it: what a
// deletion or a context menu means is the owner's business, so the list itself only
// reports them. Only a left double click opens or chooses a row (doubleClicked);
// everything else behaves as in a plain list.
class TracksListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit TracksListWidget(QWidget* parent = nullptr);

signals:
    void sig_removeSelectedItem();
    // The press position in global screen coordinates.
    void sig_rightMouseButtonPressed(QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
