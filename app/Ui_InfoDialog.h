#pragma once

class QDialog;
class QDialogButtonBox;
class QTextBrowser;
class QVBoxLayout;

// Form of the about box: one rich-text page above a Close button.
class Ui_InfoDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTextBrowser* edtInfo = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
