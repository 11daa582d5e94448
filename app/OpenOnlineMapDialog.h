#pragma once

#include <QDialog>

#include <memory>

class CGlobalSettings;
class QModelIndex;
class Ui_OpenOnlineMapDialog;

// Lets the user pick the online tile source to show: one of the built-in sources or a
// URL template of the user's own list, with the user agent of the tile requests. On
// acceptance the choice is left in the settings for the main window to open; a URL that
// is no http or https address with a host is refused with a message and the dialog stays.
class OpenOnlineMapDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpenOnlineMapDialog(QWidget* parent = nullptr);
    ~OpenOnlineMapDialog() override;

    void reloadMapList();

public slots:
    void listBoxRowChanged(int row);
    void listBoxDoubleClicked(const QModelIndex& index);
    void btnAddMapToListPressed();
    void listBoxRemoveSelected();
    void acceptedPressed();

private:
    std::unique_ptr<Ui_OpenOnlineMapDialog> ui;
    CGlobalSettings* settings; // not owned
};
