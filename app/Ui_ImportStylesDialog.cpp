/*
 * Builds the style import form in code: a single-selection list of themes above one row of
 * buttons. It then sets the texts through retranslateUi and connects slots by object name, in that
 * order, because both need every widget to exist first.
 */
#include "app/Ui_ImportStylesDialog.h"

#include "app/FormLayout.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_ImportStylesDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ImportStylesDialog"));
    dialog->resize(773, 516);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    listWidget = FormLayout::named<QListWidget>(dialog, "listWidget");
    // Only one theme can be selected at a time, so at most one item is ever the selection.
    listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    verticalLayout->addWidget(listWidget);

    // Without a parent until the vertical layout adopts it at addLayout.
    horizontalLayout = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayout");
    btnImport = FormLayout::named<QPushButton>(dialog, "btnImport");
    horizontalLayout->addWidget(btnImport);
    btnInfo = FormLayout::named<QPushButton>(dialog, "btnInfo");
    horizontalLayout->addWidget(btnInfo);
    // The stretch between Help and Cancel pushes Cancel and OK to the right edge, however wide the
    // dialog is.
    horizontalSpacer = FormLayout::horizontalSpacer();
    horizontalLayout->addItem(horizontalSpacer);
    btnCancel = FormLayout::named<QPushButton>(dialog, "btnCancel");
    horizontalLayout->addWidget(btnCancel);
    btnOk = FormLayout::named<QPushButton>(dialog, "btnOk");
    // Return in the list chooses the theme rather than starting an import, which would
    // otherwise be the first button that can take the default.
    btnOk->setDefault(true);
    horizontalLayout->addWidget(btnOk);
    verticalLayout->addLayout(horizontalLayout);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_ImportStylesDialog::retranslateUi(QDialog* dialog)
{
    // Texts are looked up in the fixed context ImportStylesDialog, not under the dialog's object
    // name.
    const char* context = "ImportStylesDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Mapsforge Styles"));
    btnImport->setText(QCoreApplication::translate(context, "Import style from file"));
    btnInfo->setText(QCoreApplication::translate(context, "Help"));
    btnCancel->setText(QCoreApplication::translate(context, "Cancel"));
    btnOk->setText(QCoreApplication::translate(context, "Ok"));
}
