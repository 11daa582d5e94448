#pragma once

class QDialog;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// Form of the style import: the list of themes above a row with import and help on the
// left, cancel and OK on the right.
class Ui_ImportStylesDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QListWidget* listWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnInfo = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
