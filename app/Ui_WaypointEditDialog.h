#pragma once

class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Form of the waypoint dialog: name, description, position and altitude, each a line of
// text, above OK and Cancel.
class Ui_WaypointEditDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edtName = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* edtDescription = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* edtLat = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* edtLng = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* edtAltitude = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
