/*
 * Sends every modal dialog, file chooser, text and colour prompt, print dialog, popup menu and
 * progress box through one process-wide ModalDialogs object instead of calling Qt directly. The
 * default object forwards each request to the matching Qt dialog. install swaps in another object
 * and hands back the one it replaced. warning, information and question only fill a MessageBox and
 * pass it to showMessageBox, so the box options live in one place.
 */
#include "app/ModalDialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPoint>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {

// The function-local static is built on first use and holds the default implementation until
// install swaps another in.
std::unique_ptr<ModalDialogs>& current()
{
    static std::unique_ptr<ModalDialogs> implementation = std::make_unique<ModalDialogs>();
    return implementation;
}

} // namespace

ModalDialogs& ModalDialogs::instance()
{
    return *current();
}

// A null argument installs a fresh default. The previous implementation is returned, so a caller
// can later install it back to restore the earlier state.
std::unique_ptr<ModalDialogs> ModalDialogs::install(std::unique_ptr<ModalDialogs> implementation)
{
    if (!implementation) {
        implementation = std::make_unique<ModalDialogs>();
    }
    // After the swap, implementation holds the object that was current before.
    current().swap(implementation);
    return implementation;
}

QMessageBox::StandardButton ModalDialogs::showMessageBox(const MessageBox& box)
{
    QMessageBox messageBox(box.icon, box.title, box.text, box.buttons, box.parent);
    messageBox.setTextFormat(box.textFormat);
    // Rich text also gets browser interaction, making links in the text reachable by mouse and
    // keyboard.
    if (box.textFormat == Qt::RichText) {
        messageBox.setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    // NoButton means the field was left unset, so Qt's own choice of default button stays.
    if (box.defaultButton != QMessageBox::NoButton) {
        messageBox.setDefaultButton(box.defaultButton);
    }
    if (box.escapeButton != QMessageBox::NoButton) {
        messageBox.setEscapeButton(box.escapeButton);
    }
    // buttonTexts relabels standard buttons. A key that is not among box.buttons has no button and
    // is skipped.
    for (auto it = box.buttonTexts.cbegin(); it != box.buttonTexts.cend(); ++it) {
        if (QAbstractButton* button = messageBox.button(it.key())) {
            button->setText(it.value());
        }
    }
    // An empty flag set keeps QMessageBox's own window flags.
    if (box.windowFlags != Qt::WindowFlags()) {
        messageBox.setWindowFlags(box.windowFlags);
    }
    const int result = messageBox.exec();
    // For a box built from standard buttons, exec returns the clicked button's StandardButton
    // value, so the cast keeps its meaning.
    return static_cast<QMessageBox::StandardButton>(result);
}

QString ModalDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QStringList ModalDialogs::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                           const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

QString ModalDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString ModalDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

QString ModalDialogs::getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                              const QString& text, bool* ok, Qt::WindowFlags flags)
{
    return QInputDialog::getText(parent, title, label, mode, text, ok, flags);
}

QColor ModalDialogs::getColor(const QColor& initial, QWidget* parent, const QString& title,
                              QColorDialog::ColorDialogOptions options)
{
    return QColorDialog::getColor(initial, parent, title, options);
}

int ModalDialogs::execDialog(QDialog* dialog)
{
    // A null dialog counts as rejected without showing anything.
    return dialog ? dialog->exec() : QDialog::Rejected;
}

bool ModalDialogs::execPrintDialog(QPrinter* printer, QWidget* parent)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QAction* ModalDialogs::execMenu(QMenu* menu, const QPoint& globalPosition)
{
    // A null menu yields nullptr, the same result as a menu dismissed without a choice.
    return menu ? menu->exec(globalPosition) : nullptr;
}

void ModalDialogs::showProgress(QProgressDialog* box)
{
    // show rather than exec, so the call returns at once and the caller keeps working while the
    // box is visible.
    if (box)
        box->show();
}

namespace {

ModalDialogs::MessageBox plainBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    ModalDialogs::MessageBox box;
    box.parent = parent;
    box.icon = icon;
    box.title = title;
    box.text = text;
    return box;
}

} // namespace

void ModalDialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    showMessageBox(plainBox(parent, QMessageBox::Warning, title, text));
}

void ModalDialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    showMessageBox(plainBox(parent, QMessageBox::Information, title, text));
}

// No is the default button, so pressing Enter declines; only an explicit Yes returns true.
bool ModalDialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    MessageBox box = plainBox(parent, QMessageBox::Question, title, text);
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = QMessageBox::No;
    return showMessageBox(box) == QMessageBox::Yes;
}
