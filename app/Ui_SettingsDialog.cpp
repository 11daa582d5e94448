/*
 * Builds the settings form on a modal QDialog and sets its translated texts. Every option sits in
 * one inner widget whose vertical layout stacks the check boxes, then a two-column form, then a
 * row with the clear-cache button and its note. The form holds the scale factor, the two track
 * colour buttons and the track width. A spacer and the OK/Cancel box end the dialog's own layout.
 * setupUi then calls retranslateUi, closeOnButtons and connectSlotsByName, so all widgets must
 * exist before those run.
 */
#include "app/Ui_SettingsDialog.h"

#include "app/FormLayout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

void Ui_SettingsDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SettingsDialog"));
    dialog->resize(722, 390);
    // Right-clicking the dialog offers no context menu, and because it is modal it blocks input to
    // the application's other windows while open.
    dialog->setContextMenuPolicy(Qt::NoContextMenu);
    dialog->setModal(true);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    widget = FormLayout::named<QWidget>(dialog, "widget");
    verticalLayout_2 = FormLayout::named<QVBoxLayout>(widget, "verticalLayout_2");

    // Adds each box to the inner layout in call order, which is the order they show from top to
    // bottom.
    const auto addCheckBox = [this](const char* name) {
        auto* box = FormLayout::named<QCheckBox>(widget, name);
        verticalLayout_2->addWidget(box);
        return box;
    };
    cbxRememberPosition = addCheckBox("cbxRememberPosition");
    cbxMetricUnits = addCheckBox("cbxMetricUnits");
    cbxClearCacheOnExit = addCheckBox("cbxClearCacheOnExit");
    cbxUniformFont = addCheckBox("cbxUniformFont");
    cbxRememeberLoadedTracks = addCheckBox("cbxRememeberLoadedTracks");
    cbxCheckForUpdatesOnStart = addCheckBox("cbxCheckForUpdatesOnStart");

    widget_3 = FormLayout::named<QWidget>(widget, "widget_3");
    // Rows 0 to 3 of this form pair a caption with its field: scale factor, track colour, selected
    // track colour and track width. Unlike in the route dialog, the captions get no buddy.
    formLayout = FormLayout::named<QFormLayout>(widget_3, "formLayout");
    label_2 = FormLayout::named<QLabel>(widget_3, "label_2");
    formLayout->setWidget(0, QFormLayout::LabelRole, label_2);
    spnMapScaleFactor = FormLayout::named<QDoubleSpinBox>(widget_3, "spnMapScaleFactor");
    // The scale factor accepts 0.1 to 10 with two decimals and steps by QDoubleSpinBox's default
    // of 1.0, so 0.1 steps up to 1.1.
    spnMapScaleFactor->setDecimals(2);
    spnMapScaleFactor->setMinimum(0.1);
    spnMapScaleFactor->setMaximum(10.0);
    formLayout->setWidget(0, QFormLayout::FieldRole, spnMapScaleFactor);
    label_3 = FormLayout::named<QLabel>(widget_3, "label_3");
    formLayout->setWidget(1, QFormLayout::LabelRole, label_3);
    btnTrackColor = FormLayout::named<QPushButton>(widget_3, "btnTrackColor");
    formLayout->setWidget(1, QFormLayout::FieldRole, btnTrackColor);
    label_4 = FormLayout::named<QLabel>(widget_3, "label_4");
    formLayout->setWidget(2, QFormLayout::LabelRole, label_4);
    btnSelectedTrackColor = FormLayout::named<QPushButton>(widget_3, "btnSelectedTrackColor");
    formLayout->setWidget(2, QFormLayout::FieldRole, btnSelectedTrackColor);
    label_5 = FormLayout::named<QLabel>(widget_3, "label_5");
    formLayout->setWidget(3, QFormLayout::LabelRole, label_5);
    spnTrackWidth = FormLayout::named<QDoubleSpinBox>(widget_3, "spnTrackWidth");
    // Only the decimals are set, so the track width keeps QDoubleSpinBox's default range of 0 to
    // 99.99.
    spnTrackWidth->setDecimals(2);
    formLayout->setWidget(3, QFormLayout::FieldRole, spnTrackWidth);
    verticalLayout_2->addWidget(widget_3);

    widget_2 = FormLayout::named<QWidget>(widget, "widget_2");
    horizontalLayout = FormLayout::named<QHBoxLayout>(widget_2, "horizontalLayout");
    btnClearMapCache = FormLayout::named<QPushButton>(widget_2, "btnClearMapCache");
    // Keeps the button at least 120 pixels wide however the row is shared with the note beside it.
    btnClearMapCache->setMinimumSize(QSize(120, 0));
    horizontalLayout->addWidget(btnClearMapCache);
    label = FormLayout::named<QLabel>(widget_2, "label");
    horizontalLayout->addWidget(label);
    verticalLayout_2->addWidget(widget_2);

    // The expanding spacer takes any extra height and keeps the options packed at the top of the
    // inner widget.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);
    verticalLayout->addWidget(widget);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Cancel | QDialogButtonBox::Ok);

    retranslateUi(dialog);
    FormLayout::closeOnButtons(buttonBox, dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_SettingsDialog::retranslateUi(QDialog* dialog)
{
    const char* context = "SettingsDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Settings"));
    cbxRememberPosition->setText(QCoreApplication::translate(context, "Remember map position after exit"));
    cbxMetricUnits->setText(QCoreApplication::translate(context, "Use metric units"));
    cbxClearCacheOnExit->setText(QCoreApplication::translate(context, "Clear map cache on exit"));
    cbxUniformFont->setText(QCoreApplication::translate(context,
        "Use uniform font (e.g. if text is not displayed correctly). This requires a reset of the render theme."));
    cbxRememeberLoadedTracks->setText(QCoreApplication::translate(context, "Remember loaded tracks when exiting"));
    cbxCheckForUpdatesOnStart->setText(QCoreApplication::translate(context, "Check for updates on application start."));
    label_2->setText(QCoreApplication::translate(context, "Map scale factor (requires app restart): "));
    label_3->setText(QCoreApplication::translate(context, "Track color:"));
    btnTrackColor->setText(QCoreApplication::translate(context, "Change"));
    label_4->setText(QCoreApplication::translate(context, "Selected track color:"));
    btnSelectedTrackColor->setText(QCoreApplication::translate(context, "Change"));
    label_5->setText(QCoreApplication::translate(context, "Track width:"));
    btnClearMapCache->setText(QCoreApplication::translate(context, "Clear map cache"));
    label->setText(QCoreApplication::translate(context, "The map cache stores temporary copies of map files. "));
}
