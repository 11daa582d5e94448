// The online map choice: built-in sources first, then the user's own templates; the
// choice is left in the settings on acceptance, a URL that is no web address of a tile
// server is refused. Tiles the chosen server does not give are counted in the status bar.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/OpenOnlineMapDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "core/DownloadMapSource.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/support/TestHttpServer.h"
#include "ui_MainWindow.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QAction>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapGeneratorTest::TestHttpServer;

// The full text of the refusal box; the refused-URL test compares each box's text to this exactly,
// so any change to the dialog's wording has to be made here too.
const QString kNoWebAddress = "The map URL is no web address of a tile server: it must begin with http:// or "
                              "https:// and the server's name, as in http://tile.openstreetmap.org/%z/%x/%y.png.";

// The widget pointers stay null until makeDialog is called, and then they point into the dialog it
// returned; the fixture owns none of them, so they must not be used once that dialog is destroyed.
class OpenOnlineMapDialogTest : public ::testing::Test {
protected:
    // The order matters: the store is cleared and seeded, and the settings are restarted before
    // the singleton is fetched. The last URL and user agent are then set in memory only, so that
    // tests which refuse or cancel can show that neither value was written over.
    void SetUp() override
    {
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
        GuiTestEnvironment::restartSettings();
        settings = CGlobalSettings::getInstance();
        settings->lastOnlineMapUrl = QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png");
        settings->onlineMapUserAgent = QStringLiteral("Old agent");
        // The assert fixes four built-in sources; the list shows them as rows 0 to 3 in this
        // order, and the user's templates start at row 4, which every row number used below relies
        // on.
        MapGenerator::DownloadMapRenderer::getAvailableDownloadSources(builtIn);
        ASSERT_EQ(builtIn.size(), 4u);
    }

    // Each call rebinds all five pointers to the children of the new dialog, so after a second
    // call they belong to the newer one. A child that is not found leaves a null pointer;
    // FormAndStartState is the only test that asserts them.
    std::unique_ptr<OpenOnlineMapDialog> makeDialog()
    {
        auto dialog = std::make_unique<OpenOnlineMapDialog>();
        list = dialog->findChild<TracksListWidget*>(QStringLiteral("listWidget"));
        url = dialog->findChild<QLineEdit*>(QStringLiteral("edtMapUrl"));
        agent = dialog->findChild<QLineEdit*>(QStringLiteral("edtUserAgent"));
        add = dialog->findChild<QPushButton*>(QStringLiteral("btnAddMapToList"));
        buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return dialog;
    }

    // The texts of the list rows from top to bottom; the tests expect the built-in names first and
    // then the user's templates as they were written.
    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Names in the order the renderer returned them, for comparison with the list's first four
    // rows.
    QStringList builtInNames() const
    {
        QStringList names;
        for (const auto& source : builtIn)
            names << QString::fromStdString(source->name);
        return names;
    }

    // What the store holds, as the next start reads it.
    static QStringList storedOnlineMaps()
    {
        // Opens the store directly under the organization and application names rather than
        // reading CGlobalSettings, so a test sees what was actually saved and not just the list
        // held in memory.
        QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                        QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
        return store.value(QStringLiteral("onlineMaps")).toStringList();
    }

    // The fake modal dialogs shared through the environment: tests read the recorded interactions,
    // queue answers for boxes and dialogs before the code asks for them, and call reset to clear
    // both.
    FakeModalDialogs& dialogs() { return GuiTestEnvironment::dialogs(); }

    CGlobalSettings* settings = nullptr;
    std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> builtIn;
    TracksListWidget* list = nullptr;
    QLineEdit* url = nullptr;
    QLineEdit* agent = nullptr;
    QPushButton* add = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

TEST_F(OpenOnlineMapDialogTest, FormAndStartState)
{
    // One user template is set before the dialog is built, so the list should hold the four
    // built-in names and then this template.
    settings->onlineMaps = QStringList{QStringLiteral("http://127.0.0.1:1/mine/%z/%x/%y.png")};
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Online maps"));
    EXPECT_EQ(dialog->size(), QSize(640, 480));
    ASSERT_TRUE(list && url && agent && add && buttons);
    EXPECT_EQ(add->text(), QStringLiteral("Add to map list"));
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(url->text(), settings->lastOnlineMapUrl);
    EXPECT_EQ(agent->text(), QStringLiteral("Old agent"));
    EXPECT_EQ(rows(), builtInNames() + settings->onlineMaps);
    EXPECT_EQ(list->currentRow(), -1);

    // Opening keeps the last choice: the list gets no current row with the focus.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(url->text(), settings->lastOnlineMapUrl);
    EXPECT_EQ(dialog->size(), QSize(640, 480));
    // The picture goes into the ScreenPicture folder for a person to look at; nothing is compared
    // against it.
    dialog->grab().save(AppTest::ScreenPicture::folder() + "/online_map_dialog.png");
}

TEST_F(OpenOnlineMapDialogTest, ChoosingARowFillsOnlyTheUrl)
{
    settings->onlineMaps = QStringList{QStringLiteral("http://127.0.0.1:1/a/%z/%x/%y.png")};
    auto dialog = makeDialog();
    // Row 2 is the third built-in source, and row 4 below is the first user row, because there are
    // four built-ins.
    list->setCurrentRow(2);
    EXPECT_EQ(url->text(), QString::fromStdString(builtIn[2]->url));
    list->setCurrentRow(4);
    EXPECT_EQ(url->text(), settings->onlineMaps.at(0));
    EXPECT_EQ(agent->text(), QStringLiteral("Old agent"));
    // Calling the slot with -1, which means no current row, leaves the URL field unchanged rather
    // than clearing it.
    dialog->listBoxRowChanged(-1);
    EXPECT_EQ(url->text(), settings->onlineMaps.at(0));
}

// Adding accepts anything, including a duplicate and an empty text. The list is sorted by plain
// character order: the empty text comes first, and "B" (0x42) sorts before "b" (0x62). Both copies
// of the "b" template are kept.
TEST_F(OpenOnlineMapDialogTest, AddingKeepsDuplicatesAndSortsCaseSensitively)
{
    auto dialog = makeDialog();
    for (const char* text : {"http://b/%z/%x/%y.png", "http://B/%z/%x/%y.png", "http://b/%z/%x/%y.png", ""}) {
        url->setText(QString::fromLatin1(text));
        QTest::mouseClick(add, Qt::LeftButton);
    }
    const QStringList expected{"", "http://B/%z/%x/%y.png", "http://b/%z/%x/%y.png", "http://b/%z/%x/%y.png"};
    EXPECT_EQ(settings->onlineMaps, expected);
    EXPECT_EQ(rows(), builtInNames() + expected);
    // Adding writes to the store at once, without OK being pressed.
    EXPECT_EQ(storedOnlineMaps(), expected) << "saved at once";
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(OpenOnlineMapDialogTest, DeleteAsksOnlyForTheUsersRows)
{
    // With two user templates the list has six rows: the built-ins at 0 to 3, "a" at 4 and "b" at
    // 5.
    settings->onlineMaps = QStringList{QStringLiteral("http://a/%z/%x/%y.png"), QStringLiteral("http://b/%z/%x/%y.png")};
    auto dialog = makeDialog();

    // Row 3 is the last built-in row, so Delete there asks nothing and removes nothing.
    list->setCurrentRow(3);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(dialogs().interactions.empty()) << "a built-in row is never deleted";
    EXPECT_EQ(list->count(), 6);

    list->setCurrentRow(5);
    // The answer is queued before the key press because the fake box takes the next queued answer
    // when the dialog asks its question.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(dialogs().interactions.size(), 1u);
    EXPECT_EQ(dialogs().interactions[0].title, QStringLiteral("Question"));
    EXPECT_EQ(dialogs().interactions[0].text, QStringLiteral("Do you really want to delete the selected map entry?"));
    EXPECT_EQ(settings->onlineMaps.size(), 2);

    list->setCurrentRow(5);
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    // After Yes, "b" is removed from the settings and the store, and the list is rebuilt from the
    // remaining template.
    EXPECT_EQ(settings->onlineMaps, QStringList{QStringLiteral("http://a/%z/%x/%y.png")});
    EXPECT_EQ(storedOnlineMaps(), settings->onlineMaps);
    EXPECT_EQ(rows(), builtInNames() + settings->onlineMaps);
}

TEST_F(OpenOnlineMapDialogTest, OkLeavesTheChoiceInTheSettings)
{
    auto dialog = makeDialog();
    list->setCurrentRow(1);
    agent->setText(QStringLiteral("Tester"));
    // Pressing OK with row 1 current stores that source's URL and the typed agent.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromStdString(builtIn[1]->url));
    EXPECT_EQ(settings->onlineMapUserAgent, QStringLiteral("Tester"));
}

TEST_F(OpenOnlineMapDialogTest, TypedTemplateIsTakenWithoutARow)
{
    auto dialog = makeDialog();
    url->setText(QStringLiteral("http://127.0.0.1:1/typed/%z/%x/%y.png"));
    // The slot is called with no current row; the text typed into the field is what gets stored.
    dialog->acceptedPressed();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/typed/%z/%x/%y.png"));
}

// What is no http or https address with a host would leave a blank map without a word:
// the dialog says so and stays, and the settings keep the last choice.
TEST_F(OpenOnlineMapDialogTest, UrlThatIsNoWebAddressOfAServerIsRefused)
{
    // The user's list is given a row that is no URL, so that the double click on row 4 later
    // exercises the refusal on that path too.
    settings->onlineMaps = QStringList{QStringLiteral("not a url at all")};
    auto dialog = makeDialog();
    // The cases are text with no scheme, empty text, a missing scheme, the ftp and file schemes,
    // http with an empty host, and a javascript scheme.
    for (const char* text : {"not a url at all", "", "tiles.example/%z/%x/%y.png", "ftp://tiles.example/%z/%x/%y.png",
                             "file:///tmp/%z/%x/%y.png", "http:///%z/%x/%y.png", "javascript:alert(1)"}) {
        SCOPED_TRACE(text);
        // The recorded interactions are cleared for each case, so the single box that is counted
        // belongs to that case.
        dialogs().reset();
        url->setText(QString::fromUtf8(text));
        agent->setText(QStringLiteral("New agent"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(boxes[0].text, kNoWebAddress);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].parent, dialog.get());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png"));
        // The agent typed as "New agent" is not stored either, so a refused URL keeps the agent
        // from being written.
        EXPECT_EQ(settings->onlineMapUserAgent, QStringLiteral("Old agent"));
    }

    // A double click on such a row of the user's list is refused the same way.
    dialogs().reset();
    // Row 4 is the first user row, the "not a url at all" entry seeded above.
    dialog->listBoxDoubleClicked(list->model()->index(4, 0));
    ASSERT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).size(), 1u);
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    // These pass: https with a host, and an upper-case scheme with a port and a query. The scheme
    // check ignores case, and the template is stored exactly as typed.
    for (const char* text : {"https://tiles.example/%z/%x/%y.png", "HTTP://127.0.0.1:8080/t?z=%z&x=%x&y=%y"}) {
        SCOPED_TRACE(text);
        dialogs().reset();
        url->setText(QString::fromUtf8(text));
        dialog->acceptedPressed();
        EXPECT_TRUE(dialogs().interactions.empty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromUtf8(text));
        // The result is reset so that the next case's Accepted comes only from its own call.
        dialog->setResult(QDialog::Rejected);
    }
}

// A picture of the refusal over the dialog, for a person to look at.
TEST_F(OpenOnlineMapDialogTest, ScreenshotOfRefusedUrl)
{
    // The test is skipped whenever ScreenPicture reports a non-empty reason why pictures cannot be
    // taken.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    auto dialog = makeDialog();
    dialog->move(0, 0);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    url->setText(QStringLiteral("not a url at all"));
    // The lambda opens the refusal box, and the picture is saved while that box is showing.
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("online_map_url_refused.png",
                                                       [&] { dialog->acceptedPressed(); }));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(OpenOnlineMapDialogTest, DoubleClickChoosesAndAccepts)
{
    auto dialog = makeDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The centre of the third row, in viewport coordinates, which is where both clicks are sent.
    const QPoint third = list->visualItemRect(list->item(2)).center();
    // A double click as the window system delivers it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromStdString(builtIn[2]->url));
}

// Double clicks as the window system delivers them (press, release, double click,
// release). With the right or the middle button they neither choose nor accept the row
// that a left click made current; the right one reports both of its presses.
TEST_F(OpenOnlineMapDialogTest, OnlyALeftDoubleClickChoosesAndAccepts)
{
    auto dialog = makeDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QWindow* window = dialog->windowHandle();
    // Events are sent to the window handle, so the row's centre is mapped from the viewport into
    // the coordinates of the top-level dialog.
    const QPoint third = list->viewport()->mapTo(dialog.get(), list->visualItemRect(list->item(2)).center());
    // A left click first makes row 2 current, so if another button wrongly accepted, it would take
    // that row's URL.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(list->currentRow(), 2);
    QSignalSpy rightPresses(list, &TracksListWidget::sig_rightMouseButtonPressed);

    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        QTest::mouseDClick(window, button, Qt::NoModifier, third);
        EXPECT_TRUE(dialog->isVisible());
        // 0 is QDialog::Rejected, the result of a dialog that has been neither accepted nor
        // closed.
        EXPECT_EQ(dialog->result(), 0);
    }
    EXPECT_EQ(rightPresses.count(), 2);
    // Both wrong-button double clicks leave the last URL as it was seeded in SetUp.
    EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png"));

    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromStdString(builtIn[2]->url));
}

// Add writes at once, so Cancel does not undo it, while the agent typed as "Not kept" and the last
// URL stay as they were.
TEST_F(OpenOnlineMapDialogTest, CancelWritesNothingButKeepsAdditions)
{
    auto dialog = makeDialog();
    url->setText(QStringLiteral("http://added/%z/%x/%y.png"));
    QTest::mouseClick(add, Qt::LeftButton);
    agent->setText(QStringLiteral("Not kept"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png"));
    EXPECT_EQ(settings->onlineMapUserAgent, QStringLiteral("Old agent"));

    // The second dialog rebinds list, so rows() reads the new dialog's rows, where the added
    // template is last.
    auto again = makeDialog();
    EXPECT_EQ(rows().last(), QStringLiteral("http://added/%z/%x/%y.png"));
}

// The window on an online map whose server gives no tiles.
class OnlineTileFailuresTest : public AppTest::MainWindowFixture {
protected:
    // The server is started before seeding because the seeded URL is built from it, and the
    // settings are restarted so that start() reads the seeded values; the cache directory lies
    // inside the fixture's folder.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(server.start());
        seed({{"lastMapType", 3}, {"lastOnlineMapUrl", server.url("/tiles/%z/%x/%y.png")},
              {"mapsettings/persistentMapCache", false}, {"cacheDir", folder.filePath(QStringLiteral("cache"))}});
        GuiTestEnvironment::restartSettings();
    }

    // Chooses the template in the online map dialog, as a person types it there.
    void chooseOnlineMap(const QString& url)
    {
        // The answer must be queued before the action is triggered. When the action opens the
        // dialog, the answer types the template, accepts, and returns the dialog's result as if
        // the modal run had ended.
        dialogs().dialogAnswers.push_back([url](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("edtMapUrl"))->setText(url);
            static_cast<OpenOnlineMapDialog*>(dialog)->acceptedPressed();
            return dialog->result();
        });
        ui().actionOnline_map->trigger();
    }

    // Waits until the status bar counts at least `count` failed tiles for the reason;
    // the count shown, or 0.
    int waitForFailures(int count, const QString& reason)
    {
        // For example, "Map tiles that could not be loaded: 3 (last: the server answered 404)"
        // gives 3 when the reason matches.
        static const QRegularExpression message("^Map tiles that could not be loaded: (\\d+) \\(last: (.*)\\)$");
        int shown = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRegularExpressionMatch match = message.match(ui().statusBar->currentMessage());
                // A message with a different reason, or no message, counts as 0, so the wait goes
                // on.
                shown = match.hasMatch() && match.captured(2) == reason ? match.captured(1).toInt() : 0;
                return shown >= count;
            },
            GuiTestEnvironment::waitMs());
        return shown;
    }

    TestHttpServer server;
};

// Each failed tile is counted in one message of the status bar, never a box per tile; a
// newly chosen source counts afresh.
TEST_F(OnlineTileFailuresTest, FailedTilesAreCountedInTheStatusBar)
{
    server.setDefaultResponse(TestHttpServer::status(404));
    start();
    EXPECT_GE(waitForFailures(4, "the server answered 404"), 4) << ui().statusBar->currentMessage().toStdString();
    // Each failed tile needs a request, so the count shown cannot exceed the requests the server
    // received.
    EXPECT_LE(waitForFailures(4, "the server answered 404"), server.requestCount());

    // A server that sends something that is no picture.
    QSignalSpy messages(ui().statusBar, &QStatusBar::messageChanged);
    server.setDefaultResponse(TestHttpServer::ok("<html>no tile</html>", "text/html"));
    chooseOnlineMap(server.url("/other/%z/%x/%y.png"));
    EXPECT_GE(waitForFailures(2, "the server sent no map picture"), 2)
        << ui().statusBar->currentMessage().toStdString();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString()) << "the old count goes with the old source";
    EXPECT_EQ(messages.at(1).at(0).toString(),
              QStringLiteral("Map tiles that could not be loaded: 1 (last: the server sent no map picture)"));

    // Nobody listening at the address.
    chooseOnlineMap(QStringLiteral("http://127.0.0.1:1/%z/%x/%y.png"));
    EXPECT_GE(waitForFailures(1, "no answer from the tile server"), 1)
        << ui().statusBar->currentMessage().toStdString();
    // Across all three sources, not one message box was shown for a failed tile.
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty());
}

// A picture of the window on a server that answers 404 for every tile.
TEST_F(OnlineTileFailuresTest, Screenshot)
{
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    server.setDefaultResponse(TestHttpServer::status(404));
    start();
    window->move(0, 0);
    // The 404 count must reach four before the picture is taken.
    ASSERT_GE(waitForFailures(4, "the server answered 404"), 4);
    QTest::qWait(500);
    EXPECT_TRUE(AppTest::ScreenPicture::save("online_map_tiles_failed.png"));
}

} // namespace
