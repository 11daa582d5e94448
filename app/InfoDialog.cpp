#include "app/InfoDialog.h"

#include "app/Ui_InfoDialog.h"

InfoDialog::InfoDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_InfoDialog>())
{
    ui->setupUi(this);
}

InfoDialog::~InfoDialog() = default;
