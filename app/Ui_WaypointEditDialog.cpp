/*
 * Builds the waypoint form on a QDialog and then sets the captions' texts. A grid holds five
 * caption-and-line-edit rows (name, description, latitude, longitude and altitude) above an
 * OK/Cancel box. The button box is not connected here; WaypointEditDialog connects it itself so
 * that OK runs through its own accept handler.
 */
#include "app/Ui_WaypointEditDialog.h"

#include "app/FormLayout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void Ui_WaypointEditDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("WaypointEditDialog"));
    dialog->resize(665, 238);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    // Parentless until verticalLayout adds it below.
    gridLayout = FormLayout::named<QGridLayout>(nullptr, "gridLayout");

    // Each row puts its caption and edit on the given grid row and makes the edit the caption's
    // buddy, so a mnemonic in a caption moves focus to its field.
    const auto addRow = [dialog, this](int row, QLabel*& rowLabel, const char* labelName, QLineEdit*& edit,
                                       const char* editName) {
        rowLabel = FormLayout::named<QLabel>(dialog, labelName);
        edit = FormLayout::named<QLineEdit>(dialog, editName);
        FormLayout::addGridRow(gridLayout, row, rowLabel, edit);
        rowLabel->setBuddy(edit);
    };
    addRow(0, label, "label", edtName, "edtName");
    addRow(1, label_2, "label_2", edtDescription, "edtDescription");
    addRow(2, label_3, "label_3", edtLat, "edtLat");
    addRow(3, label_4, "label_4", edtLng, "edtLng");
    addRow(4, label_5, "label_5", edtAltitude, "edtAltitude");
    verticalLayout->addLayout(gridLayout);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Cancel | QDialogButtonBox::Ok);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_WaypointEditDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("WaypointEditDialog", "Modify waypoint"));
    label->setText(QCoreApplication::translate("WaypointEditDialog", "Name:"));
    label_2->setText(QCoreApplication::translate("WaypointEditDialog", "Description:"));
    label_3->setText(QCoreApplication::translate("WaypointEditDialog", "Latitude:"));
    label_4->setText(QCoreApplication::translate("WaypointEditDialog", "Longitude:"));
    label_5->setText(QCoreApplication::translate("WaypointEditDialog", "Altitude:"));
}
