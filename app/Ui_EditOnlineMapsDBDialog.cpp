/*
 * Builds the online-maps editor form in code. setupUi creates each widget and layout under the
 * dialog and puts the list of stored sources above a group box. The box's grid holds one labelled
 * field per row: name, URL, a note on the URL, user agent, zoom range and image format, then the
 * save and add buttons. A Close button box comes last. Every text is set afterwards by
 * retranslateUi, which setupUi calls once all widgets exist, so it must never run before setupUi.
 */
#include "app/Ui_EditOnlineMapsDBDialog.h"

#include "app/FormLayout.h"
#include "app/TracksListWidget.h"

#include <QComboBox>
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
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Both zoom boxes share one range, 0 to 99, so a stored minimum or maximum outside it is clamped
// when it is set into the box.
QSpinBox* makeZoomBox(QWidget* parent, const char* name)
{
    auto* box = FormLayout::named<QSpinBox>(parent, name);
    box->setRange(0, 99);
    return box;
}

} // namespace

void Ui_EditOnlineMapsDBDialog::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept; only an unnamed dialog gets the
    // form's name.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("EditOnlineMapsDBDialog"));
    dialog->resize(657, 530);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    listWidget = FormLayout::named<TracksListWidget>(dialog, "listWidget");
    verticalLayout->addWidget(listWidget);

    groupBox = FormLayout::named<QGroupBox>(dialog, "groupBox");
    gridLayout = FormLayout::named<QGridLayout>(groupBox, "gridLayout");

    label_4 = FormLayout::named<QLabel>(groupBox, "label_4");
    edtMapName = FormLayout::named<QLineEdit>(groupBox, "edtMapName");
    FormLayout::addGridRow(gridLayout, 0, label_4, edtMapName);

    label = FormLayout::named<QLabel>(groupBox, "label");
    edtMapUrl = FormLayout::named<QLineEdit>(groupBox, "edtMapUrl");
    FormLayout::addGridRow(gridLayout, 1, label, edtMapUrl);

    label_3 = FormLayout::named<QLabel>(groupBox, "label_3");
    label_3->setWordWrap(true);
    // The note on the URL's placeholders sits in column 1 only, under the URL field and with no
    // label of its own; word wrap keeps its long text from widening the grid.
    gridLayout->addWidget(label_3, 2, 1);

    label_2 = FormLayout::named<QLabel>(groupBox, "label_2");
    edtUserAgent = FormLayout::named<QLineEdit>(groupBox, "edtUserAgent");
    FormLayout::addGridRow(gridLayout, 3, label_2, edtUserAgent);

    label_5 = FormLayout::named<QLabel>(groupBox, "label_5");
    gridLayout->addWidget(label_5, 4, 0);
    // Made without a parent: the grid takes it over at addLayout below, while its widgets still
    // get the group box as their parent.
    horizontalLayoutZoom = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayoutZoom");
    label_6 = FormLayout::named<QLabel>(groupBox, "label_6");
    horizontalLayoutZoom->addWidget(label_6);
    spinBoxZoomMin = makeZoomBox(groupBox, "spinBoxZoomMin");
    horizontalLayoutZoom->addWidget(spinBoxZoomMin);
    label_7 = FormLayout::named<QLabel>(groupBox, "label_7");
    horizontalLayoutZoom->addWidget(label_7);
    spinBoxZoomMax = makeZoomBox(groupBox, "spinBoxZoomMax");
    horizontalLayoutZoom->addWidget(spinBoxZoomMax);
    horizontalSpacerZoom = FormLayout::horizontalSpacer();
    horizontalLayoutZoom->addItem(horizontalSpacerZoom);
    gridLayout->addLayout(horizontalLayoutZoom, 4, 1);

    label_8 = FormLayout::named<QLabel>(groupBox, "label_8");
    comboBoxImageFormat = FormLayout::named<QComboBox>(groupBox, "comboBoxImageFormat");
    // Three empty items whose texts retranslateUi fills by index 0 to 2; adding or reordering an
    // item means changing both places.
    comboBoxImageFormat->addItem(QString());
    comboBoxImageFormat->addItem(QString());
    comboBoxImageFormat->addItem(QString());
    FormLayout::addGridRow(gridLayout, 5, label_8, comboBoxImageFormat);

    horizontalLayoutButtons = FormLayout::rightAlignedRow("horizontalLayoutButtons", horizontalSpacerButtons);
    btnSaveChanges = FormLayout::named<QPushButton>(groupBox, "btnSaveChanges");
    horizontalLayoutButtons->addWidget(btnSaveChanges);
    btnAddMapToList = FormLayout::named<QPushButton>(groupBox, "btnAddMapToList");
    horizontalLayoutButtons->addWidget(btnAddMapToList);
    gridLayout->addLayout(horizontalLayoutButtons, 6, 1);

    verticalLayout->addWidget(groupBox);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Close);

    retranslateUi(dialog);
    // Runs last so that every child exists: it connects the dialog's slots named
    // on_<objectName>_<signal> to the children that have those object names.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_EditOnlineMapsDBDialog::retranslateUi(QDialog* dialog)
{
    const char* context = "EditOnlineMapsDBDialog";
    // Each text is looked up under the fixed context EditOnlineMapsDBDialog, whatever object name
    // the dialog got, so the translations keep matching.
    dialog->setWindowTitle(QCoreApplication::translate(context, "Manage online maps"));
    groupBox->setTitle(QCoreApplication::translate(context, "Map settings"));
    label_4->setText(QCoreApplication::translate(context, "Map name:"));
    label->setText(QCoreApplication::translate(context, "Map URL*:"));
    label_3->setText(QCoreApplication::translate(context,
        "*%z: zoom, %x/%y x and y indices of the tile (slippy map tile format)."));
    label_2->setText(QCoreApplication::translate(context, "Map user agent:"));
    label_5->setText(QCoreApplication::translate(context, "Zoom:"));
    label_6->setText(QCoreApplication::translate(context, "Min:"));
    label_7->setText(QCoreApplication::translate(context, "Max:"));
    label_8->setText(QCoreApplication::translate(context, "Source image format:"));
    comboBoxImageFormat->setItemText(0, QCoreApplication::translate(context, "Auto detect"));
    comboBoxImageFormat->setItemText(1, QCoreApplication::translate(context, "JPEG"));
    comboBoxImageFormat->setItemText(2, QCoreApplication::translate(context, "PNG"));
    btnSaveChanges->setText(QCoreApplication::translate(context, "Save changes of selected map"));
    btnAddMapToList->setText(QCoreApplication::translate(context, "Add as new map"));
}
