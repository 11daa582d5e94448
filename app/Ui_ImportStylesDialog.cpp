#include "app/Ui_ImportStylesDialog.h"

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

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    listWidget = new QListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    verticalLayout->addWidget(listWidget);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    btnImport = new QPushButton(dialog);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    horizontalLayout->addWidget(btnImport);
    btnInfo = new QPushButton(dialog);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    horizontalLayout->addWidget(btnInfo);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    btnCancel = new QPushButton(dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    horizontalLayout->addWidget(btnCancel);
    btnOk = new QPushButton(dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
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
    const char* context = "ImportStylesDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Mapsforge Styles"));
    btnImport->setText(QCoreApplication::translate(context, "Import style from file"));
    btnInfo->setText(QCoreApplication::translate(context, "Help"));
    btnCancel->setText(QCoreApplication::translate(context, "Cancel"));
    btnOk->setText(QCoreApplication::translate(context, "Ok"));
}
