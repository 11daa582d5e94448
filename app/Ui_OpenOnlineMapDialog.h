#pragma once

class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TracksListWidget;

// Form of the online map choice: the list of sources above the URL template and user
// agent fields.
class Ui_OpenOnlineMapDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    TracksListWidget* listWidget = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edtMapUrl = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* edtUserAgent = nullptr;
    QLabel* label_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnAddMapToList = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
