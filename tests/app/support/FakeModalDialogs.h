#pragma once

#include "app/ModalDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace AppTest {

// Answers every modal interaction at once and remembers what was asked. Without a
// prepared answer it cancels: message boxes give their escape button (the one the box
// names, else Ok for a box with Ok, else No), file and text dialogs give nothing,
// dialogs are rejected, the print dialog is refused and menus are closed. Progress boxes
// are not shown, and their work runs to its end unless the watcher cancels it.
class FakeModalDialogs : public ModalDialogs {
public:
    enum class Kind { MessageBox, OpenFile, OpenFiles, SaveFile, Directory, Text, Color, Dialog, Print, Menu, Progress };

    struct Interaction {
        Kind kind = Kind::MessageBox;
        QWidget* parent = nullptr;
        QString title;     // window title or caption
        QString text;      // box text, text field contents, start directory, progress label
        QString label;     // text-dialog label, file filter
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
        QMap<QMessageBox::StandardButton, QString> buttonTexts;
        Qt::WindowFlags windowFlags;
        QLineEdit::EchoMode echoMode = QLineEdit::Normal;
        QStringList menuEntries; // texts of the menu's actions, separators left out
        QPoint position;         // where a menu was to open
    };

    QMessageBox::StandardButton showMessageBox(const MessageBox& box) override;
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter) override;
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) override;
    QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                    const QString& text, bool* ok, Qt::WindowFlags flags) override;
    QColor getColor(const QColor& initial, QWidget* parent, const QString& title,
                    QColorDialog::ColorDialogOptions options) override;
    int execDialog(QDialog* dialog) override;
    bool execPrintDialog(QPrinter* printer, QWidget* parent) override;
    QAction* execMenu(QMenu* menu, const QPoint& globalPosition) override;
    void showProgress(QProgressDialog* box) override;

    // Answers, used first in first out, one per interaction of their kind.
    std::deque<QMessageBox::StandardButton> messageBoxAnswers;
    std::deque<QStringList> fileAnswers; // one name for the single-file dialogs
    std::deque<QString> textAnswers;     // a null QString cancels
    std::deque<QColor> colorAnswers;
    // Gets the dialog, may fill it in, returns the result code.
    std::deque<std::function<int(QDialog*)>> dialogAnswers;
    std::deque<bool> printAnswers;
    std::deque<QString> menuAnswers; // text of the action to trigger; empty closes
    // Gets each progress box as it is to be shown, e.g. to press its Cancel at some
    // point or to show it for a picture.
    std::function<void(QProgressDialog*)> progressWatcher;

    std::vector<Interaction> interactions;

    // The interactions of one kind, in order.
    std::vector<Interaction> ofKind(Kind kind) const;
    // Forgets interactions and unused answers.
    void reset();

private:
    Interaction& record(Kind kind, QWidget* parent, const QString& title);
    QString nextFile();
};

} // namespace AppTest
