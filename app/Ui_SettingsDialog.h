/*
 * Holds pointers to each widget, layout and spacer of the settings form, each null until setupUi
 * creates it. widget is the inner container of all options. widget_3 holds the form of scale
 * factor, colours and width, and widget_2 holds the clear-cache row.
 */
#pragma once

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// Form of the settings dialog: the option check boxes, the scale factor, track colours
// and width, and the button that empties the tile cache.
class Ui_SettingsDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QCheckBox* cbxRememberPosition = nullptr;
    QCheckBox* cbxMetricUnits = nullptr;
    QCheckBox* cbxClearCacheOnExit = nullptr;
    QCheckBox* cbxUniformFont = nullptr;
    QCheckBox* cbxRememeberLoadedTracks = nullptr;
    QCheckBox* cbxCheckForUpdatesOnStart = nullptr;
    QWidget* widget_3 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label_2 = nullptr;
    QDoubleSpinBox* spnMapScaleFactor = nullptr;
    QLabel* label_3 = nullptr;
    // No colour is set on these buttons here; they carry only the text Change.
    QPushButton* btnTrackColor = nullptr;
    QLabel* label_4 = nullptr;
    QPushButton* btnSelectedTrackColor = nullptr;
    QLabel* label_5 = nullptr;
    QDoubleSpinBox* spnTrackWidth = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnClearMapCache = nullptr;
    QLabel* label = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
