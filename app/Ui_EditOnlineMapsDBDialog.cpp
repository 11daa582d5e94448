#include "app/Ui_EditOnlineMapsDBDialog.h"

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

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QSpinBox* makeZoomBox(QWidget* parent, const char* name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 99);
    return box;
}

} // namespace

void Ui_EditOnlineMapsDBDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("EditOnlineMapsDBDialog"));
    dialog->resize(657, 530);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    listWidget = new TracksListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    verticalLayout->addWidget(listWidget);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    label_4 = makeLabel(groupBox, "label_4");
    gridLayout->addWidget(label_4, 0, 0);
    edtMapName = makeLineEdit(groupBox, "edtMapName");
    gridLayout->addWidget(edtMapName, 0, 1);

    label = makeLabel(groupBox, "label");
    gridLayout->addWidget(label, 1, 0);
    edtMapUrl = makeLineEdit(groupBox, "edtMapUrl");
    gridLayout->addWidget(edtMapUrl, 1, 1);

    label_3 = makeLabel(groupBox, "label_3");
    label_3->setWordWrap(true);
    gridLayout->addWidget(label_3, 2, 1);

    label_2 = makeLabel(groupBox, "label_2");
    gridLayout->addWidget(label_2, 3, 0);
    edtUserAgent = makeLineEdit(groupBox, "edtUserAgent");
    gridLayout->addWidget(edtUserAgent, 3, 1);

    label_5 = makeLabel(groupBox, "label_5");
    gridLayout->addWidget(label_5, 4, 0);
    horizontalLayoutZoom = new QHBoxLayout();
    horizontalLayoutZoom->setObjectName(QStringLiteral("horizontalLayoutZoom"));
    label_6 = makeLabel(groupBox, "label_6");
    horizontalLayoutZoom->addWidget(label_6);
    spinBoxZoomMin = makeZoomBox(groupBox, "spinBoxZoomMin");
    horizontalLayoutZoom->addWidget(spinBoxZoomMin);
    label_7 = makeLabel(groupBox, "label_7");
    horizontalLayoutZoom->addWidget(label_7);
    spinBoxZoomMax = makeZoomBox(groupBox, "spinBoxZoomMax");
    horizontalLayoutZoom->addWidget(spinBoxZoomMax);
    horizontalSpacerZoom = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutZoom->addItem(horizontalSpacerZoom);
    gridLayout->addLayout(horizontalLayoutZoom, 4, 1);

    label_8 = makeLabel(groupBox, "label_8");
    gridLayout->addWidget(label_8, 5, 0);
    comboBoxImageFormat = new QComboBox(groupBox);
    comboBoxImageFormat->setObjectName(QStringLiteral("comboBoxImageFormat"));
    comboBoxImageFormat->addItem(QString());
    comboBoxImageFormat->addItem(QString());
    comboBoxImageFormat->addItem(QString());
    gridLayout->addWidget(comboBoxImageFormat, 5, 1);

    horizontalLayoutButtons = new QHBoxLayout();
    horizontalLayoutButtons->setObjectName(QStringLiteral("horizontalLayoutButtons"));
    horizontalSpacerButtons = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutButtons->addItem(horizontalSpacerButtons);
    btnSaveChanges = new QPushButton(groupBox);
    btnSaveChanges->setObjectName(QStringLiteral("btnSaveChanges"));
    horizontalLayoutButtons->addWidget(btnSaveChanges);
    btnAddMapToList = new QPushButton(groupBox);
    btnAddMapToList->setObjectName(QStringLiteral("btnAddMapToList"));
    horizontalLayoutButtons->addWidget(btnAddMapToList);
    gridLayout->addLayout(horizontalLayoutButtons, 6, 1);

    verticalLayout->addWidget(groupBox);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_EditOnlineMapsDBDialog::retranslateUi(QDialog* dialog)
{
    const char* context = "EditOnlineMapsDBDialog";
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
