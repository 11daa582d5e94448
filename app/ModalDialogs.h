#pragma once

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QPrinter;
class QProgressDialog;
class QWidget;

// Every modal interaction of the program runs through here: message boxes, file,
// text and colour dialogs, dialogs run with exec, the print dialog and popup menus.
// The default implementation calls Qt; tests install one that answers and records,
// since a real modal loop would wait for a person.
class ModalDialogs {
public:
    // A message box as the program asks for it.
    struct MessageBox {
        QWidget* parent = nullptr;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        // Texts from outside (place names, file contents) stay plain text.
        Qt::TextFormat textFormat = Qt::PlainText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // What Escape and closing the box answer. Without one Qt picks Cancel, else No:
        // a box whose No does something must name its harmless button here.
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
        // Own labels for some of the buttons ("Close", "Add as waypoint").
        QMap<QMessageBox::StandardButton, QString> buttonTexts;
        // Window flags to set; none keeps the box's own.
        Qt::WindowFlags windowFlags;
    };

    virtual ~ModalDialogs() = default;

    // The implementation in use; the Qt one unless a test installed another.
    static ModalDialogs& instance();
    // Installs an implementation (an empty pointer restores the Qt one) and returns the
    // one it replaces.
    static std::unique_ptr<ModalDialogs> install(std::unique_ptr<ModalDialogs> implementation);

    // The button the user chose; closing the box gives the escape button, or NoButton.
    virtual QMessageBox::StandardButton showMessageBox(const MessageBox& box);

    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter);
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                         const QString& filter);
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory);

    // Empty text and *ok false when the user cancelled.
    virtual QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                            const QString& text, bool* ok, Qt::WindowFlags flags);
    // An invalid colour when the user cancelled.
    virtual QColor getColor(const QColor& initial, QWidget* parent, const QString& title,
                            QColorDialog::ColorDialogOptions options);

    // Runs a dialog the caller has set up; returns its result code (QDialog::Accepted
    // or Rejected).
    virtual int execDialog(QDialog* dialog);
    // Lets the user set up the printer; true when printing should go on.
    virtual bool execPrintDialog(QPrinter* printer, QWidget* parent);
    // The chosen action, or nullptr when the menu was closed.
    virtual QAction* execMenu(QMenu* menu, const QPoint& globalPosition);
    // Shows the progress box of work that goes on while the event loop runs; the caller
    // sets it up, updates it and closes it when the work ends. Its Cancel reaches the
    // caller through the box's canceled signal.
    virtual void showProgress(QProgressDialog* box);

    // The boxes the program uses most.
    void warning(QWidget* parent, const QString& title, const QString& text);
    void information(QWidget* parent, const QString& title, const QString& text);
    // Yes and No; true only for Yes (closing answers No).
    bool question(QWidget* parent, const QString& title, const QString& text);
};
