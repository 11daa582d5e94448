// The modal seam: the fake that the GUI tests install answers and records every kind of
// interaction; the Qt implementation shows what was asked for.
#include "app/ModalDialogs.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/UrlRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QPrinter>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using Kind = AppTest::FakeModalDialogs::Kind;

namespace {

TEST(ModalSeam, FakeIsInstalledForEveryTest)
{
    // Tests use the fake as the seam's instance, and its record starts empty in every test.
    EXPECT_EQ(&ModalDialogs::instance(), &GuiTestEnvironment::dialogs());
    EXPECT_TRUE(GuiTestEnvironment::dialogs().interactions.empty());
}

TEST(ModalSeam, MessageBoxesAreAnsweredAndRecorded)
{
    FakeModalDialogs& fake = GuiTestEnvironment::dialogs();
    ModalDialogs& seam = ModalDialogs::instance();
    QWidget parent;

    seam.warning(&parent, "Error", "Error while searching.");
    seam.information(nullptr, "Search", "Nothing found.");
    // With no answer prepared, question returns false.
    EXPECT_FALSE(seam.question(&parent, "Question", "Delete?")); // no answer prepared: No
    fake.messageBoxAnswers.push_back(QMessageBox::Yes);
    EXPECT_TRUE(seam.question(&parent, "Question", "Delete?"));

    ModalDialogs::MessageBox twoWay;
    twoWay.icon = QMessageBox::Information;
    twoWay.title = "What is here?";
    twoWay.text = "<b>Place</b>";
    twoWay.buttons = QMessageBox::Yes | QMessageBox::No;
    twoWay.buttonTexts = {{QMessageBox::Yes, "Close"}, {QMessageBox::No, "Add as waypoint"}};
    twoWay.windowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    // Answers are taken in order; this one is used by showMessageBox.
    fake.messageBoxAnswers.push_back(QMessageBox::No);
    EXPECT_EQ(seam.showMessageBox(twoWay), QMessageBox::No);

    const auto boxes = fake.ofKind(Kind::MessageBox);
    // Five boxes: warning, information, two questions and the full request, at indexes 0 to 4.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Error while searching.");
    EXPECT_EQ(boxes[0].parent, &parent);
    // warning shows only an Ok button.
    EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(boxes[1].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[2].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[2].buttons, QMessageBox::Yes | QMessageBox::No);
    // twoWay never sets textFormat, so a request defaults to plain text even though its text holds
    // markup.
    EXPECT_EQ(boxes[4].textFormat, Qt::PlainText);
    EXPECT_EQ(boxes[4].buttonTexts.value(QMessageBox::No), "Add as waypoint");
    EXPECT_EQ(boxes[4].windowFlags, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

TEST(ModalSeam, FileTextAndColourDialogsAreAnsweredAndRecorded)
{
    FakeModalDialogs& fake = GuiTestEnvironment::dialogs();
    ModalDialogs& seam = ModalDialogs::instance();

    // File answers are taken in order across all four kinds of call; when none are left the call
    // returns an empty string, as for a cancel.
    fake.fileAnswers = {{"/maps/a.map"}, {"/t/1.gpx", "/t/2.gpx"}, {"/out.png"}, {"/styles"}};
    EXPECT_EQ(seam.getOpenFileName(nullptr, "Open map", "/maps", "Map files (*.map)"), "/maps/a.map");
    EXPECT_EQ(seam.getOpenFileNames(nullptr, "Open tracks", "/t", "*.gpx"), (QStringList{"/t/1.gpx", "/t/2.gpx"}));
    EXPECT_EQ(seam.getSaveFileName(nullptr, "Save", "/", "*.png"), "/out.png");
    EXPECT_EQ(seam.getExistingDirectory(nullptr, "Folder", "/"), "/styles");
    EXPECT_TRUE(seam.getOpenFileName(nullptr, "Open map", "/maps", "").isEmpty()); // cancelled

    bool ok = true;
    fake.textAnswers.push_back("typed");
    EXPECT_EQ(seam.getText(nullptr, "Location on map", "Latitude/Longitude", QLineEdit::Normal, "48.1;11.5", &ok,
                           Qt::Dialog | Qt::FramelessWindowHint),
              "typed");
    EXPECT_TRUE(ok);
    // With no text answer left, getText returns an empty string and sets ok to false.
    EXPECT_TRUE(seam.getText(nullptr, "T", "L", QLineEdit::Normal, "x", &ok, Qt::Dialog).isEmpty());
    EXPECT_FALSE(ok);

    fake.colorAnswers.push_back(QColor(1, 2, 3, 4));
    EXPECT_EQ(seam.getColor(Qt::blue, nullptr, "Track colour", QColorDialog::ShowAlphaChannel), QColor(1, 2, 3, 4));
    // With no colour answer left, getColor returns an invalid colour.
    EXPECT_FALSE(seam.getColor(Qt::blue, nullptr, "Track colour", {}).isValid());

    const auto open = fake.ofKind(Kind::OpenFile);
    // The cancelled call is recorded too, so there are two OpenFile entries.
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].title, "Open map");
    // For file dialogs the record keeps the directory in text and the filter in label.
    EXPECT_EQ(open[0].text, "/maps");
    EXPECT_EQ(open[0].label, "Map files (*.map)");
    const auto text = fake.ofKind(Kind::Text);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0].label, "Latitude/Longitude");
    EXPECT_EQ(text[0].text, "48.1;11.5");
    EXPECT_EQ(text[0].windowFlags, Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_EQ(fake.ofKind(Kind::Color).size(), 2u);
    EXPECT_EQ(fake.ofKind(Kind::OpenFiles).size(), 1u);
    EXPECT_EQ(fake.ofKind(Kind::SaveFile).size(), 1u);
    EXPECT_EQ(fake.ofKind(Kind::Directory).size(), 1u);
}

TEST(ModalSeam, DialogsPrintDialogAndMenusAreAnsweredAndRecorded)
{
    FakeModalDialogs& fake = GuiTestEnvironment::dialogs();
    ModalDialogs& seam = ModalDialogs::instance();

    QDialog dialog;
    dialog.setWindowTitle("Settings");
    // A dialog answer is a function run on the dialog itself; its return value becomes the result.
    fake.dialogAnswers.push_back([](QDialog* d) {
        d->setObjectName("filled in");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(seam.execDialog(&dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.objectName(), "filled in");
    // The answer's result is also stored on the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // With no answer left the dialog is rejected.
    EXPECT_EQ(seam.execDialog(&dialog), QDialog::Rejected);

    QPrinter printer;
    fake.printAnswers.push_back(true);
    EXPECT_TRUE(seam.execPrintDialog(&printer, nullptr));
    // With no print answer left the print dialog returns false.
    EXPECT_FALSE(seam.execPrintDialog(&printer, nullptr));

    QWidget owner;
    QMenu menu(&owner);
    QAction* first = menu.addAction("What is here?");
    menu.addSeparator();
    QAction* second = menu.addAction("Center here");
    QSignalSpy triggered(second, &QAction::triggered);
    fake.menuAnswers.push_back("Center here");
    // The answer picks the action by its text; the seam returns it and triggers it.
    EXPECT_EQ(seam.execMenu(&menu, QPoint(10, 20)), second);
    EXPECT_EQ(triggered.count(), 1);
    // With no answer left the menu counts as closed and returns nullptr.
    EXPECT_EQ(seam.execMenu(&menu, QPoint(10, 20)), nullptr); // closed
    (void)first;

    const auto dialogs = fake.ofKind(Kind::Dialog);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Settings");
    EXPECT_EQ(fake.ofKind(Kind::Print).size(), 2u);
    const auto menus = fake.ofKind(Kind::Menu);
    ASSERT_EQ(menus.size(), 2u);
    // The separator is not listed among the entries.
    EXPECT_EQ(menus[0].menuEntries, (QStringList{"What is here?", "Center here"}));
    EXPECT_EQ(menus[0].position, QPoint(10, 20));
    // The recorded parent is the menu's parent widget.
    EXPECT_EQ(menus[0].parent, &owner);
}

// The Qt implementation, answered by a timer that presses a button of the open box.
TEST(ModalSeam, QtImplementationShowsTheBoxAsAsked)
{
    // After install(nullptr), instance() shows real Qt boxes; the fake it returns is put back
    // right after the box closes and before any check.
    std::unique_ptr<ModalDialogs> fake = ModalDialogs::install(nullptr);
    QStringList buttonTexts;
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    // Runs once the modal box's own event loop is spinning, reads the open box, then clicks No to
    // close it; the ASSERT inside returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            buttonTexts << button->text();
        }
        shownText = box->text();
        shownFormat = box->textFormat();
        box->button(QMessageBox::No)->click();
    });
    ModalDialogs::MessageBox request;
    request.title = "What is here?";
    request.text = "<i>Somewhere</i>";
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.buttonTexts = {{QMessageBox::Yes, "Close"}, {QMessageBox::No, "Add as waypoint"}};
    const QMessageBox::StandardButton answer = ModalDialogs::instance().showMessageBox(request);
    ModalDialogs::install(std::move(fake));

    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_TRUE(buttonTexts.contains("Close"));
    EXPECT_TRUE(buttonTexts.contains("Add as waypoint"));
    EXPECT_EQ(shownText, "<i>Somewhere</i>");
    // The markup in the request is shown as plain text, not rendered.
    EXPECT_EQ(shownFormat, Qt::PlainText);
}

TEST(ModalSeam, WebPagesAreRecordedNotOpened)
{
    // openUrl returns true and the URL is recorded, in call order, instead of being opened.
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl("https://www.openstreetmap.org/#map=14/48.1/11.5")));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl("http://127.0.0.1:1/dl/setup.zip")));
    const QList<QUrl>& urls = GuiTestEnvironment::urls().urls;
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].host(), "www.openstreetmap.org");
    EXPECT_EQ(urls[1].path(), "/dl/setup.zip");
}

} // namespace
