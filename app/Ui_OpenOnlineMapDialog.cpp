#include "app/Ui_OpenOnlineMapDialog.h"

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
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("OpenOnlineMapDialog"));
    dialog->resize(640, 480);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    listWidget = new TracksListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    verticalLayout->addWidget(listWidget);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(groupBox);
    label->setObjectName(QStringLiteral("label"));
    gridLayout->addWidget(label, 0, 0);
    edtMapUrl = new QLineEdit(groupBox);
    edtMapUrl->setObjectName(QStringLiteral("edtMapUrl"));
    gridLayout->addWidget(edtMapUrl, 0, 1);
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    gridLayout->addWidget(label_2, 1, 0);
    edtUserAgent = new QLineEdit(groupBox);
    edtUserAgent->setObjectName(QStringLiteral("edtUserAgent"));
    gridLayout->addWidget(edtUserAgent, 1, 1);
    label_3 = new QLabel(groupBox);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setWordWrap(true);
    gridLayout->addWidget(label_3, 2, 1);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    btnAddMapToList = new QPushButton(groupBox);
    btnAddMapToList->setObjectName(QStringLiteral("btnAddMapToList"));
    horizontalLayout->addWidget(btnAddMapToList);
    gridLayout->addLayout(horizontalLayout, 3, 1);
    verticalLayout->addWidget(groupBox);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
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
