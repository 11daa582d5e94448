/*
 * Builds the route options form on a QDialog and fills in its translated texts. From top to
 * bottom, setupUi lays out a row of avoid check boxes beside the options form, the optimisation
 * check box, a right-aligned row of action buttons and a Close box, then calls retranslateUi.
 * retranslateUi also refills both combo boxes while keeping their current indexes, so it can be
 * called again once the widgets exist.
 */
#include "app/Ui_RouteCreateDialog.h"

#include "app/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_RouteCreateDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("RouteCreateDialog"));
    dialog->resize(640, 418);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    // Created without a parent; it joins the dialog's tree when verticalLayout adds it further
    // down.
    horizontalLayout = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayout");

    groupBox = FormLayout::named<QGroupBox>(dialog, "groupBox");
    gridLayout = FormLayout::named<QGridLayout>(groupBox, "gridLayout");
    // Each avoid box goes in column 0 of its own grid row, 0 to 5; the expanding spacer in row 6
    // keeps them packed at the top when the dialog grows.
    const auto addAvoidBox = [this](int row, QCheckBox*& box, const char* name) {
        box = FormLayout::named<QCheckBox>(groupBox, name);
        gridLayout->addWidget(box, row, 0);
    };
    addAvoidBox(0, cbxLimitedAccess, "cbxLimitedAccess");
    addAvoidBox(1, cbxTollRoads, "cbxTollRoads");
    addAvoidBox(2, cbxFerry, "cbxFerry");
    addAvoidBox(3, cbxUnpaved, "cbxUnpaved");
    addAvoidBox(4, cbxSeasonalClosure, "cbxSeasonalClosure");
    addAvoidBox(5, cbxCountryCrossing, "cbxCountryCrossing");
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacer, 6, 0);
    horizontalLayout->addWidget(groupBox);

    groupBox_2 = FormLayout::named<QGroupBox>(dialog, "groupBox_2");
    formLayout = FormLayout::named<QFormLayout>(groupBox_2, "formLayout");
    // Puts a caption and its field on one form row and makes the field the caption's buddy, so a
    // mnemonic in the caption text moves focus to the field.
    const auto addOption = [this](int row, QLabel*& caption, const char* captionName, QWidget* field) {
        caption = FormLayout::named<QLabel>(groupBox_2, captionName);
        formLayout->setWidget(row, QFormLayout::LabelRole, caption);
        formLayout->setWidget(row, QFormLayout::FieldRole, field);
        caption->setBuddy(field);
    };
    cboRouteType = FormLayout::named<QComboBox>(groupBox_2, "cboRouteType");
    addOption(0, label, "label", cboRouteType);
    cboRouteGrade = FormLayout::named<QComboBox>(groupBox_2, "cboRouteGrade");
    addOption(1, label_2, "label_2", cboRouteGrade);
    spnCyclingFactor = FormLayout::named<QDoubleSpinBox>(groupBox_2, "spnCyclingFactor");
    spnCyclingFactor->setDecimals(2);
    // Limited to 0.1 to 100, the range the note in label_4 gives the user, with two decimals and
    // steps of 0.5; from 0.1 one step up gives 0.6.
    spnCyclingFactor->setMinimum(0.1);
    spnCyclingFactor->setMaximum(100.0);
    spnCyclingFactor->setSingleStep(0.5);
    addOption(2, label_3, "label_3", spnCyclingFactor);
    label_4 = FormLayout::named<QLabel>(groupBox_2, "label_4");
    label_4->setWordWrap(true);
    // The note has no caption and sits in the field column of row 3, under the three fields; the
    // spacer in row 4 takes any extra height.
    formLayout->setWidget(3, QFormLayout::FieldRole, label_4);
    verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    formLayout->setItem(4, QFormLayout::FieldRole, verticalSpacer_2);
    horizontalLayout->addWidget(groupBox_2);
    verticalLayout->addLayout(horizontalLayout);

    cbxOptimizedRoute = FormLayout::named<QCheckBox>(dialog, "cbxOptimizedRoute");
    verticalLayout->addWidget(cbxOptimizedRoute);
    verticalSpacer_3 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_3);

    horizontalLayout_2 = FormLayout::rightAlignedRow("horizontalLayout_2", horizontalSpacer);
    const auto addButton = [dialog, this](QPushButton*& button, const char* name) {
        button = FormLayout::named<QPushButton>(dialog, name);
        // Return in a field or on Close must not start a request.
        button->setAutoDefault(false);
        horizontalLayout_2->addWidget(button);
    };
    addButton(btnSetAnchorsPoints, "btnSetAnchorsPoints");
    addButton(btnReset, "btnReset");
    addButton(btnCalculate, "btnCalculate");
    verticalLayout->addLayout(horizontalLayout_2);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Close);

    retranslateUi(dialog);
    FormLayout::closeOnButtons(buttonBox, dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_RouteCreateDialog::retranslateUi(QDialog* dialog)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("RouteCreateDialog", text); };
    dialog->setWindowTitle(tr("Create route"));
    groupBox->setTitle(tr("Avoid routes on:"));
    cbxLimitedAccess->setText(tr("Limited access"));
    cbxTollRoads->setText(tr("Toll roads"));
    cbxFerry->setText(tr("Ferry"));
    cbxUnpaved->setText(tr("Unpaved"));
    cbxSeasonalClosure->setText(tr("Seasonal closure"));
    cbxCountryCrossing->setText(tr("Country crossing"));
    groupBox_2->setTitle(tr("Options"));
    label->setText(tr("Route type:"));
    label_2->setText(tr("Grade (cyling only):"));
    label_3->setText(tr("Cycling factor*:"));
    label_4->setText(tr("* The cycling factor between 0.1 and 100 indicates if cycling lanes should be favored.  "
                        "A value of < 1 favors cycling on non-bike lane roads."));

    // Remembers each chosen entry before its list is cleared and refilled in the current language,
    // then restores it. On the first call the empty boxes report -1, which becomes 0. For example,
    // with Bicycle (index 2) chosen, a later call rebuilds the five entries and selects index 2
    // again.
    const int routeType = cboRouteType->currentIndex();
    // clear() and the refill emit currentIndexChanged along the way, so anything tied to that
    // signal sees -1 and then 0 before the saved index returns.
    cboRouteType->clear();
    // Indexes follow this order, so inserting an entry in the middle changes the index of every
    // later one, and with it what the saved index restores.
    cboRouteType->addItems({tr("Fastest"), tr("Shortest"), tr("Bicycle"), tr("Pedestrian"), tr("Multimodal")});
    cboRouteType->setCurrentIndex(routeType < 0 ? 0 : routeType);
    const int grade = cboRouteGrade->currentIndex();
    cboRouteGrade->clear();
    cboRouteGrade->addItems({tr("Default (ignore grades)"), tr("Avoid uphill"), tr("Avoid downhill"),
                             tr("Avoid all hills"), tr("Favor uphill"), tr("Favor downhill"), tr("Favor all hills")});
    cboRouteGrade->setCurrentIndex(grade < 0 ? 0 : grade);

    cbxOptimizedRoute->setText(tr("Optimized route (this can reorder the track points!)"));
    btnSetAnchorsPoints->setText(tr("Set current track points as rout anchor points"));
    btnReset->setText(tr("Reset"));
    btnCalculate->setText(tr("Calculate route"));
}
