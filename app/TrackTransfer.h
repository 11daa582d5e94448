#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QEvent;
class QProgressDialog;
class QPushButton;
class QWidget;

// Moves track files into or out of a track database file by file on a thread of its
// own, so that the window goes on painting and answering meanwhile, behind a progress
// box whose Cancel stops the work before the next file. A problem with a file is shown
// on the GUI thread while the work waits for the answer, so questions come up in the
// order of the files.
class TrackTransfer : public QObject {
    Q_OBJECT
public:
    // What went wrong with one file: a question whose Yes stops the work, or a warning
    // after which the work goes on. An empty text: nothing went wrong.
    struct Problem {
        QString text;
        bool offerToStop = false;
    };
    // Works on the file of the index. It runs on the work's thread: it touches no widget
    // and nothing the GUI thread uses meanwhile (it opens its own database connections).
    using FileWork = std::function<Problem(int index)>;

    // The box's title, and its label with %1 for the file's name, %2 for its number and
    // %3 for the number of files. Problems are shown with the parent as their parent.
    TrackTransfer(QWidget* parent, const QString& title, const QString& labelPattern);
    ~TrackTransfer() override;

    // Works on the files (their names as the box shows them) in order and returns when
    // the work has ended: after the last file, a Cancel, or a Yes to a problem's question.
    void run(const QStringList& fileNames, const FileWork& work);

signals:
    // From the work's thread: a request waits for answerRequest on the GUI thread.
    void sig_requestPending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Request { StartFile, ShowProblem };

    // On the work's thread: hands the request to the GUI thread and waits for its
    // answer; false when the work must stop.
    bool askGuiThread(Request request, int index, const Problem& problem);
    // On the GUI thread: answers the pending request.
    void answerRequest();
    void requestCancel();
    void workOnFiles(const FileWork& work);
    // The box's label for the file of the index.
    QString labelText(int index) const;

    QWidget* parentWidget;
    QString title;
    QString labelPattern;
    QStringList fileNames;
    std::unique_ptr<QProgressDialog> box;
    QPushButton* cancelButton = nullptr; // owned by the box
    bool cancelRequested = false;

    // Between the two threads, under the mutex. The standard library's, which a race
    // checker sees, as it sees the queued signal's hand-over made in Qt.
    std::mutex mutex;
    std::condition_variable answerGiven;
    Request pendingRequest = Request::StartFile;
    int pendingIndex = 0;
    Problem pendingProblem;
    bool answered = false;
    bool goOn = false;
    // The GUI thread no longer answers: the event loop was left before the work ended.
    bool abandoned = false;
};
