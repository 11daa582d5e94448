#pragma once

#include <QDialogButtonBox>

class QBoxLayout;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QWidget;

// Pieces the dialog forms share. Every widget and layout gets its object name, which
// tests and connectSlotsByName find it by.
class FormLayout {
public:
    // A widget (or a layout on a widget, or with nullptr one to nest) named `name`.
    template <class T>
    static T* named(QWidget* parent, const char* name)
    {
        auto* object = new T(parent);
        object->setObjectName(QLatin1String(name));
        return object;
    }

    // Takes the free width of a row, pushing what follows it to the right.
    static QSpacerItem* horizontalSpacer();

    // A row whose items stand at its right end: `spacer` is its first item.
    static QHBoxLayout* rightAlignedRow(const char* name, QSpacerItem*& spacer);

    // A caption in the grid's first column with its field beside it.
    static void addGridRow(QGridLayout* grid, int row, QLabel* caption, QWidget* field);

    // The dialog's standard buttons, as the last item of its layout.
    static QDialogButtonBox* addButtonBox(QDialog* dialog, QBoxLayout* layout,
                                          QDialogButtonBox::StandardButtons buttons);

    // Accepting or rejecting through `buttonBox` closes `dialog` with that result.
    static void closeOnButtons(QDialogButtonBox* buttonBox, QDialog* dialog);
};
