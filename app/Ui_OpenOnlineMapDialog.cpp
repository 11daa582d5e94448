/*
 * Builds the online map dialog's form on a given QDialog. The list of map sources is on top and
 * the OK/Cancel box is at the bottom. Between them a group box's grid holds the URL template and
 * user agent fields, a note under them and an add button. setupUi creates and places every widget
 * and then calls retranslateUi, which only sets strings on widgets that already exist, so it can
 * run again later.
 */
#include "app/Ui_OpenOnlineMapDialog.h"

#include "app/FormLayout.h"
#include "app/TracksListWidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_OpenOnlineMapDialog::setupUi(QDialog* dialog)
{
    // A name the caller has already set is kept; only an unnamed dialog gets the default, which is
    // the same string used as the translation context below.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("OpenOnlineMapDialog"));
    dialog->resize(640, 480);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    listWidget = FormLayout::named<TracksListWidget>(dialog, "listWidget");
    verticalLayout->addWidget(listWidget);

    groupBox = FormLayout::named<QGroupBox>(dialog, "groupBox");
    gridLayout = FormLayout::named<QGridLayout>(groupBox, "gridLayout");
    label = FormLayout::named<QLabel>(groupBox, "label");
    edtMapUrl = FormLayout::named<QLineEdit>(groupBox, "edtMapUrl");
    FormLayout::addGridRow(gridLayout, 0, label, edtMapUrl);
    label_2 = FormLayout::named<QLabel>(groupBox, "label_2");
    edtUserAgent = FormLayout::named<QLineEdit>(groupBox, "edtUserAgent");
    FormLayout::addGridRow(gridLayout, 1, label_2, edtUserAgent);
    label_3 = FormLayout::named<QLabel>(groupBox, "label_3");
    label_3->setWordWrap(true);
    // The note goes in column 1 only, so it lines up under the edit fields rather than under the
    // labels.
    gridLayout->addWidget(label_3, 2, 1);
    horizontalLayout = FormLayout::rightAlignedRow("horizontalLayout", horizontalSpacer);
    btnAddMapToList = FormLayout::named<QPushButton>(groupBox, "btnAddMapToList");
    horizontalLayout->addWidget(btnAddMapToList);
    gridLayout->addLayout(horizontalLayout, 3, 1);
    verticalLayout->addWidget(groupBox);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Cancel | QDialogButtonBox::Ok);

    retranslateUi(dialog);
    // connectSlotsByName, a Qt call, links dialog slots named on_<object>_<signal> to children
    // with that object name, so renaming a child can silently drop such a link.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_OpenOnlineMapDialog::retranslateUi(QDialog* dialog)
{
    const char* context = "OpenOnlineMapDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Online maps"));
    groupBox->setTitle(QCoreApplication::translate(context, "Map settings"));
    label->setText(QCoreApplication::translate(context, "Map URL*:"));
    label_2->setText(QCoreApplication::translate(context, "Map user agent:"));
    label_3->setText(QCoreApplication::translate(context,
        "*%z: zoom, %x/%y x and y indices of the tile (slippy map tile format)."));
    btnAddMapToList->setText(QCoreApplication::translate(context, "Add to map list"));
}
