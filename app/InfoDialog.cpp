/*
 * Sets up the about box from its form; it has no logic of its own.
 */
#include "app/InfoDialog.h"

#include "ui_InfoDialog.h"

InfoDialog::InfoDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_InfoDialog>())
{
    ui->setupUi(this);
}

InfoDialog::~InfoDialog() = default;
