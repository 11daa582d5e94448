#include "app/Ui_TrackStatisticsDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qwt_plot.h>

void Ui_TrackStatisticsDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TrackStatisticsDialog"));
    dialog->resize(755, 510);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

    plotWidget = new QwtPlot(dialog);
    plotWidget->setObjectName(QStringLiteral("plotWidget"));
    QSizePolicy growing(QSizePolicy::Expanding, QSizePolicy::Expanding);
    growing.setHorizontalStretch(1);
    plotWidget->setSizePolicy(growing);
    horizontalLayout->addWidget(plotWidget);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setMinimumSize(QSize(250, 0));
    verticalLayout_2 = new QVBoxLayout(groupBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    infoTableWidget = new QTableWidget(groupBox);
    infoTableWidget->setObjectName(QStringLiteral("infoTableWidget"));
    infoTableWidget->setFrameShape(QFrame::StyledPanel);
    infoTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoTableWidget->setAlternatingRowColors(true);
    infoTableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    infoTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    infoTableWidget->horizontalHeader()->setVisible(false);
    infoTableWidget->verticalHeader()->setVisible(false);
    verticalLayout_2->addWidget(infoTableWidget);
    horizontalLayout->addWidget(groupBox);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    cbxXTime = new QCheckBox(dialog);
    cbxXTime->setObjectName(QStringLiteral("cbxXTime"));
    cbxXTime->setChecked(false);
    horizontalLayout_2->addWidget(cbxXTime);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    btnClose = new QPushButton(dialog);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    horizontalLayout_2->addWidget(btnClose);
    verticalLayout->addLayout(horizontalLayout_2);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_TrackStatisticsDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("TrackStatisticsDialog", "Track statistics"));
    groupBox->setTitle(QCoreApplication::translate("TrackStatisticsDialog", "Information"));
    cbxXTime->setText(QCoreApplication::translate("TrackStatisticsDialog", "Plot against time"));
    btnClose->setText(QCoreApplication::translate("TrackStatisticsDialog", "Close"));
}
