/*
 * Holds pointers to each widget, layout and spacer of the route options form, each null until
 * setupUi creates it. retranslateUi dereferences them, so it must not run before setupUi.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// Form of the route options dialog: what the route avoids, its type, grade strategy and
// cycling factor, the optimisation choice, the anchor and calculation buttons and Close.
class Ui_RouteCreateDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    // The six avoid boxes sit in column 0 of gridLayout, in rows 0 to 5, in the order declared
    // here.
    QCheckBox* cbxLimitedAccess = nullptr;
    QCheckBox* cbxTollRoads = nullptr;
    QCheckBox* cbxFerry = nullptr;
    QCheckBox* cbxUnpaved = nullptr;
    QCheckBox* cbxSeasonalClosure = nullptr;
    QCheckBox* cbxCountryCrossing = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QFormLayout* formLayout = nullptr;
    // label, label_2 and label_3 are the captions and buddies of the route type, grade and cycling
    // factor fields; label_4 is the uncaptioned note under them.
    QLabel* label = nullptr;
    QComboBox* cboRouteType = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* cboRouteGrade = nullptr;
    QLabel* label_3 = nullptr;
    QDoubleSpinBox* spnCyclingFactor = nullptr;
    QLabel* label_4 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QCheckBox* cbxOptimizedRoute = nullptr;
    QSpacerItem* verticalSpacer_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnSetAnchorsPoints = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnCalculate = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
