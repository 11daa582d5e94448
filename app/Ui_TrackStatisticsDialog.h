#pragma once

class QCheckBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTableWidget;
class QVBoxLayout;
class QwtPlot;

// Form of the track statistics dialog: the plot beside the table of figures, and below
// them the choice of the plot's x axis and the Close button.
class Ui_TrackStatisticsDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QwtPlot* plotWidget = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTableWidget* infoTableWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QCheckBox* cbxXTime = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnClose = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
