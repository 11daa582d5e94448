/*
 * Stands in for the modal dialog seam: each call appends an Interaction describing what was asked
 * and answers from the per-kind answer queue, using a cancelling default when that queue is empty.
 * record creates the entry and returns a reference, which each method fills in before returning;
 * that reference is only valid until the next push into interactions. Tests queue answers before
 * the code under test runs and read interactions or ofKind afterwards, and reset clears both
 * between tests.
 */
#include "app/support/FakeModalDialogs.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QProgressDialog>

namespace AppTest {

namespace {

// Leaves value untouched when no answer is queued, so each caller's initial value becomes the
// default answer.
template <typename T>
bool takeFront(std::deque<T>& answers, T& value)
{
    if (answers.empty()) {
        return false;
    }
    value = std::move(answers.front());
    answers.pop_front();
    return true;
}

} // namespace

FakeModalDialogs::Interaction& FakeModalDialogs::record(Kind kind, QWidget* parent, const QString& title)
{
    Interaction interaction;
    interaction.kind = kind;
    interaction.parent = parent;
    interaction.title = title;
    // The returned reference points into the vector and becomes invalid on the next push_back, so
    // callers must finish filling it in before another record call.
    interactions.push_back(interaction);
    return interactions.back();
}

QString FakeModalDialogs::nextFile()
{
    QStringList names;
    takeFront(fileAnswers, names);
    // Only the first name of the queued list is used; an empty list or no queued answer both give
    // a null QString.
    return names.isEmpty() ? QString() : names.first();
}

QMessageBox::StandardButton FakeModalDialogs::showMessageBox(const MessageBox& box)
{
    Interaction& interaction = record(Kind::MessageBox, box.parent, box.title);
    interaction.text = box.text;
    interaction.icon = box.icon;
    interaction.textFormat = box.textFormat;
    interaction.buttons = box.buttons;
    interaction.escapeButton = box.escapeButton;
    interaction.buttonTexts = box.buttonTexts;
    interaction.windowFlags = box.windowFlags;

    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // A queued answer is returned even when the box does not offer that button.
    if (takeFront(messageBoxAnswers, answer)) {
        return answer;
    }
    // Fallback order is escape button, Ok, No, Cancel; for example Yes|No with no escape button
    // gives No, and a box with only Yes gives NoButton.
    if (box.escapeButton != QMessageBox::NoButton) {
        return box.escapeButton;
    }
    if (box.buttons.testFlag(QMessageBox::Ok)) {
        return QMessageBox::Ok;
    }
    if (box.buttons.testFlag(QMessageBox::No)) {
        return QMessageBox::No;
    }
    if (box.buttons.testFlag(QMessageBox::Cancel)) {
        return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

QString FakeModalDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                          const QString& filter)
{
    Interaction& interaction = record(Kind::OpenFile, parent, caption);
    interaction.text = directory;
    interaction.label = filter;
    return nextFile();
}

QStringList FakeModalDialogs::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                               const QString& filter)
{
    Interaction& interaction = record(Kind::OpenFiles, parent, caption);
    interaction.text = directory;
    interaction.label = filter;
    QStringList names;
    // The whole queued list is returned, including an empty one.
    takeFront(fileAnswers, names);
    return names;
}

QString FakeModalDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                          const QString& filter)
{
    Interaction& interaction = record(Kind::SaveFile, parent, caption);
    interaction.text = directory;
    interaction.label = filter;
    return nextFile();
}

QString FakeModalDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    Interaction& interaction = record(Kind::Directory, parent, caption);
    interaction.text = directory;
    return nextFile();
}

QString FakeModalDialogs::getText(QWidget* parent, const QString& title, const QString& label,
                                  QLineEdit::EchoMode mode, const QString& text, bool* ok, Qt::WindowFlags flags)
{
    Interaction& interaction = record(Kind::Text, parent, title);
    interaction.label = label;
    interaction.text = text;
    interaction.echoMode = mode;
    interaction.windowFlags = flags;
    QString answer;
    takeFront(textAnswers, answer);
    // An empty but non-null queued string counts as accepted, so ok becomes true; only a null
    // string, or no queued answer, reports a cancel.
    if (ok) {
        *ok = !answer.isNull();
    }
    return answer.isNull() ? QString() : answer;
}

QColor FakeModalDialogs::getColor(const QColor& initial, QWidget* parent, const QString& title,
                                  QColorDialog::ColorDialogOptions /*options*/)
{
    Interaction& interaction = record(Kind::Color, parent, title);
    // The initial colour is recorded as #AARRGGBB text; with no queued answer, the
    // default-constructed invalid QColor is returned, which is how QColorDialog::getColor reports
    // a cancel.
    interaction.text = initial.name(QColor::HexArgb);
    QColor answer;
    takeFront(colorAnswers, answer);
    return answer;
}

int FakeModalDialogs::execDialog(QDialog* dialog)
{
    record(Kind::Dialog, dialog ? dialog->parentWidget() : nullptr, dialog ? dialog->windowTitle() : QString());
    std::function<int(QDialog*)> answer;
    // A queued but empty function counts as no answer and rejects the dialog.
    if (takeFront(dialogAnswers, answer) && answer) {
        const int result = answer(dialog);
        if (dialog) {
            // Stores the result on the dialog too, so code that reads dialog->result() afterwards
            // sees the same value.
            dialog->setResult(result);
        }
        return result;
    }
    // When rejecting by default, the dialog's own result is left unchanged.
    return QDialog::Rejected;
}

bool FakeModalDialogs::execPrintDialog(QPrinter* /*printer*/, QWidget* parent)
{
    record(Kind::Print, parent, QString());
    bool answer = false;
    takeFront(printAnswers, answer);
    return answer;
}

QAction* FakeModalDialogs::execMenu(QMenu* menu, const QPoint& globalPosition)
{
    Interaction& interaction = record(Kind::Menu, menu ? menu->parentWidget() : nullptr,
                                      menu ? menu->title() : QString());
    interaction.position = globalPosition;
    if (!menu) {
        return nullptr;
    }
    // The entries are recorded before any answer is used, so a test can check the menu even when
    // it closes it.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            interaction.menuEntries << action->text();
        }
    }
    QString answer;
    if (!takeFront(menuAnswers, answer) || answer.isEmpty()) {
        return nullptr;
    }
    for (QAction* action : menu->actions()) {
        // The first non-separator action whose text equals the answer is chosen; if no action
        // matches, nothing is triggered and nullptr is returned as for a closed menu.
        if (!action->isSeparator() && action->text() == answer) {
            // QMenu::exec triggers the chosen action before it returns.
            action->trigger();
            return action;
        }
    }
    return nullptr;
}

void FakeModalDialogs::showProgress(QProgressDialog* box)
{
    Interaction& interaction =
        record(Kind::Progress, box ? box->parentWidget() : nullptr, box ? box->windowTitle() : QString());
    if (!box) {
        return;
    }
    interaction.text = box->labelText();
    // The watcher runs synchronously inside showProgress, so it sees the box before the caller
    // continues its work.
    if (progressWatcher) {
        progressWatcher(box);
    }
}

std::vector<FakeModalDialogs::Interaction> FakeModalDialogs::ofKind(Kind kind) const
{
    // Copies, so later calls that append interactions do not change the result.
    std::vector<Interaction> result;
    for (const Interaction& interaction : interactions) {
        if (interaction.kind == kind) {
            result.push_back(interaction);
        }
    }
    return result;
}

void FakeModalDialogs::reset()
{
    interactions.clear();
    messageBoxAnswers.clear();
    fileAnswers.clear();
    textAnswers.clear();
    colorAnswers.clear();
    dialogAnswers.clear();
    printAnswers.clear();
    menuAnswers.clear();
    // The watcher is cleared too, so one test's watcher never sees another test's progress boxes.
    progressWatcher = nullptr;
}

} // namespace AppTest
