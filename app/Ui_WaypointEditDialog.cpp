#include "app/Ui_WaypointEditDialog.h"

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

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    const auto addRow = [dialog, this](int row, QLabel*& label, const char* labelName, QLineEdit*& edit,
                                       const char* editName) {
        label = new QLabel(dialog);
        label->setObjectName(QLatin1String(labelName));
        gridLayout->addWidget(label, row, 0);
        edit = new QLineEdit(dialog);
        edit->setObjectName(QLatin1String(editName));
        gridLayout->addWidget(edit, row, 1);
        label->setBuddy(edit);
    };
    addRow(0, label, "label", edtName, "edtName");
    addRow(1, label_2, "label_2", edtDescription, "edtDescription");
    addRow(2, label_3, "label_3", edtLat, "edtLat");
    addRow(3, label_4, "label_4", edtLng, "edtLng");
    addRow(4, label_5, "label_5", edtAltitude, "edtAltitude");
    verticalLayout->addLayout(gridLayout);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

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
