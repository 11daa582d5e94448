/*
 * Builds the track statistics form on a QDialog: a Qwt plot beside a group box holding a read-only
 * table. A row below holds the x-axis check box and the Close button. setupUi creates and places
 * the widgets and then sets their texts through retranslateUi.
 */
#include "app/Ui_TrackStatisticsDialog.h"

#include "app/FormLayout.h"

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

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    horizontalLayout = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayout");

    plotWidget = FormLayout::named<QwtPlot>(dialog, "plotWidget");
    // With an expanding policy and horizontal stretch 1, the plot takes the extra width when the
    // dialog grows, while the group box keeps at least 250 pixels.
    QSizePolicy growing(QSizePolicy::Expanding, QSizePolicy::Expanding);
    growing.setHorizontalStretch(1);
    plotWidget->setSizePolicy(growing);
    horizontalLayout->addWidget(plotWidget);

    groupBox = FormLayout::named<QGroupBox>(dialog, "groupBox");
    groupBox->setMinimumSize(QSize(250, 0));
    verticalLayout_2 = FormLayout::named<QVBoxLayout>(groupBox, "verticalLayout_2");
    infoTableWidget = FormLayout::named<QTableWidget>(groupBox, "infoTableWidget");
    infoTableWidget->setFrameShape(QFrame::StyledPanel);
    // The table shows figures only: no cell can be edited, and a click selects one whole row.
    infoTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoTableWidget->setAlternatingRowColors(true);
    infoTableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    infoTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    infoTableWidget->horizontalHeader()->setVisible(false);
    infoTableWidget->verticalHeader()->setVisible(false);
    verticalLayout_2->addWidget(infoTableWidget);
    horizontalLayout->addWidget(groupBox);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_2 = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayout_2");
    cbxXTime = FormLayout::named<QCheckBox>(dialog, "cbxXTime");
    // Starts unchecked, so the plot does not use time for its x axis until the user ticks the box.
    cbxXTime->setChecked(false);
    horizontalLayout_2->addWidget(cbxXTime);
    horizontalSpacer = FormLayout::horizontalSpacer();
    horizontalLayout_2->addItem(horizontalSpacer);
    // This Close is a plain push button, not a button box, and nothing here connects it to the
    // dialog.
    btnClose = FormLayout::named<QPushButton>(dialog, "btnClose");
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
