#pragma once

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;
class TracksListWidget;

// Form of the editor of a track database's online maps: the stored sources above the
// fields of the one shown, with buttons to save it or add it as a new source.
class Ui_EditOnlineMapsDBDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    TracksListWidget* listWidget = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* edtMapName = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edtMapUrl = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* edtUserAgent = nullptr;
    QLabel* label_5 = nullptr;
    QHBoxLayout* horizontalLayoutZoom = nullptr;
    QLabel* label_6 = nullptr;
    QSpinBox* spinBoxZoomMin = nullptr;
    QLabel* label_7 = nullptr;
    QSpinBox* spinBoxZoomMax = nullptr;
    QSpacerItem* horizontalSpacerZoom = nullptr;
    QLabel* label_8 = nullptr;
    QComboBox* comboBoxImageFormat = nullptr;
    QHBoxLayout* horizontalLayoutButtons = nullptr;
    QSpacerItem* horizontalSpacerButtons = nullptr;
    QPushButton* btnSaveChanges = nullptr;
    QPushButton* btnAddMapToList = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
