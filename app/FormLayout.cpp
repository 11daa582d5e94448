/*
 * Builds the small layout pieces the dialog forms share: spacers, right-aligned rows, grid rows of
 * a caption beside its field, and a standard button box that closes its dialog. Each call creates
 * new Qt objects and names them through named(), so the caller must add them to a layout or
 * parent.
 */
#include "app/FormLayout.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

QSpacerItem* FormLayout::horizontalSpacer()
{
    // 40 by 20 is only the size hint; the Expanding horizontal policy is what lets the spacer take
    // the row's free width.
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QHBoxLayout* FormLayout::rightAlignedRow(const char* name, QSpacerItem*& spacer)
{
    auto* row = named<QHBoxLayout>(nullptr, name);
    spacer = horizontalSpacer();
    row->addItem(spacer);
    return row;
}

void FormLayout::addGridRow(QGridLayout* grid, int row, QLabel* caption, QWidget* field)
{
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
}

QDialogButtonBox* FormLayout::addButtonBox(QDialog* dialog, QBoxLayout* layout,
                                           QDialogButtonBox::StandardButtons buttons)
{
    auto* buttonBox = named<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(buttons);
    layout->addWidget(buttonBox);
    return buttonBox;
}

void FormLayout::closeOnButtons(QDialogButtonBox* buttonBox, QDialog* dialog)
{
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}
