#include "app/TrackTransfer.h"

#include "app/ModalDialogs.h"

#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QWidget>

#include <limits>

namespace {

// Wide enough for the label of a long file name without the box changing size from file
// to file.
constexpr int kTrackTransferBoxWidth = 420;

} // namespace

QString TrackTransfer::labelText(int index) const
{
    // All three at once: a name holding "%2" or "%3" is shown as it is, not filled in.
    return labelPattern.arg(fileNames.at(index), QString::number(index + 1), QString::number(fileNames.size()));
}

TrackTransfer::TrackTransfer(QWidget* parent, const QString& title_, const QString& labelPattern_)
    : parentWidget(parent)
    , title(title_)
    , labelPattern(labelPattern_)
{
    // Queued whichever thread emits it; the connection is made on the GUI thread, so the
    // work's thread hands over nothing of its own but through the mutex.
    connect(this, &TrackTransfer::sig_requestPending, this, &TrackTransfer::answerRequest, Qt::QueuedConnection);
}

TrackTransfer::~TrackTransfer() = default;

void TrackTransfer::run(const QStringList& names, const FileWork& work)
{
    if (names.isEmpty() || !work)
        return;
    fileNames = names;
    cancelRequested = false;
    answered = false;
    abandoned = false;

    box = std::make_unique<QProgressDialog>(parentWidget);
    box->setWindowTitle(title);
    // The names are file and track names from outside: a label's automatic format would
    // lay out one that begins with a tag as rich text and load its pictures, of any size.
    auto* label = new QLabel(box.get()); // the box owns it
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::Alignment(
        box->style()->styleHint(QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, box.get())));
    box->setLabel(label);
    box->setLabelText(labelText(0));
    // Kept to show that a Cancel has been taken; the box owns it.
    cancelButton = new QPushButton(tr("Cancel"), box.get());
    box->setCancelButton(cancelButton);
    box->setRange(0, fileNames.size());
    box->setMinimumWidth(kTrackTransferBoxWidth);
    box->setWindowModality(Qt::WindowModal);
    // The box is shown when the work starts and goes when it has ended: it neither
    // shows itself after a guess of the work's length nor closes on Cancel, which only
    // asks the work to stop before the next file.
    box->setMinimumDuration(std::numeric_limits<int>::max());
    box->setAutoClose(false);
    box->setAutoReset(false);
    QObject::disconnect(box.get(), SIGNAL(canceled()), box.get(), SLOT(cancel()));
    connect(box.get(), &QProgressDialog::canceled, this, &TrackTransfer::requestCancel);
    box->installEventFilter(this);
    box->setValue(0);
    ModalDialogs::instance().showProgress(box.get());

    QEventLoop eventLoop;
    const std::unique_ptr<QThread> thread(QThread::create([this, work] { workOnFiles(work); }));
    thread->setObjectName(QStringLiteral("TrackTransfer"));
    connect(thread.get(), &QThread::finished, &eventLoop, &QEventLoop::quit);
    thread->start();
    eventLoop.exec();
    // The loop also ends when the program quits during the work: the file at hand is
    // finished, no further one is started.
    {
        const std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        answerGiven.notify_all();
    }
    thread->wait();

    box->removeEventFilter(this);
    box->hide();
    box.reset();
    cancelButton = nullptr;
}

bool TrackTransfer::eventFilter(QObject* watched, QEvent* event)
{
    if (box && watched == box.get()) {
        const bool escape = event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (event->type() == QEvent::Close || escape) {
            requestCancel();
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrackTransfer::requestCancel()
{
    if (cancelRequested)
        return;
    cancelRequested = true;
    if (box) {
        box->setLabelText(tr("Stopping after the current file..."));
        cancelButton->setEnabled(false);
    }
}

void TrackTransfer::workOnFiles(const FileWork& work)
{
    for (int index = 0; index < fileNames.size(); ++index) {
        if (!askGuiThread(Request::StartFile, index, Problem()))
            return;
        const Problem problem = work(index);
        if (!problem.text.isEmpty() && !askGuiThread(Request::ShowProblem, index, problem))
            return;
    }
}

bool TrackTransfer::askGuiThread(Request request, int index, const Problem& problem)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (abandoned)
        return false;
    pendingRequest = request;
    pendingIndex = index;
    pendingProblem = problem;
    answered = false;
    emit sig_requestPending();
    answerGiven.wait(lock, [this] { return answered || abandoned; });
    return answered && goOn;
}

void TrackTransfer::answerRequest()
{
    Request request;
    int index = 0;
    Problem problem;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (answered || abandoned)
            return;
        request = pendingRequest;
        index = pendingIndex;
        problem = pendingProblem;
    }

    if (request == Request::StartFile) {
        if (!cancelRequested && box) {
            box->setLabelText(labelText(index));
            // Files done so far; a Cancel pressed meanwhile counts before the next one.
            box->setValue(index);
        }
    } else if (problem.offerToStop) {
        // After a Cancel the question whether to stop has been answered already.
        if (!cancelRequested) {
            ModalDialogs::MessageBox question;
            question.parent = parentWidget;
            question.icon = QMessageBox::Warning;
            question.title = tr("Error");
            question.text = problem.text;
            question.buttons = QMessageBox::Yes | QMessageBox::No;
            if (ModalDialogs::instance().showMessageBox(question) == QMessageBox::Yes)
                requestCancel();
        }
    } else {
        ModalDialogs::instance().warning(parentWidget, tr("Error"), problem.text);
    }

    const std::lock_guard<std::mutex> lock(mutex);
    goOn = !cancelRequested;
    answered = true;
    answerGiven.notify_all();
}
