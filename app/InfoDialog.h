#pragma once

#include <QDialog>

#include <memory>

class Ui_InfoDialog;

// The about box: the program's name, version, logo and the maker's links.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;

private:
    std::unique_ptr<Ui_InfoDialog> ui;
};
