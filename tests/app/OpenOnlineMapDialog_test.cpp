// The online map choice: built-in sources first, then the user's own templates; the
// choice is left in the settings on acceptance.
#include "app/CGlobalSettings.h"
#include "app/OpenOnlineMapDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "core/DownloadMapSource.h"
#include "mapview/DownloadMapRenderer.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;

class OpenOnlineMapDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
        GuiTestEnvironment::restartSettings();
        settings = CGlobalSettings::getInstance();
        settings->lastOnlineMapUrl = QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png");
        settings->onlineMapUserAgent = QStringLiteral("Old agent");
        MapGenerator::DownloadMapRenderer::getAvailableDownloadSources(builtIn);
        ASSERT_EQ(builtIn.size(), 4u);
    }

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

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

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
        QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                        QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
        return store.value(QStringLiteral("onlineMaps")).toStringList();
    }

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
    dialog->grab().save(AppTest::ScreenPicture::folder() + "/online_map_dialog.png");
}

TEST_F(OpenOnlineMapDialogTest, ChoosingARowFillsOnlyTheUrl)
{
    settings->onlineMaps = QStringList{QStringLiteral("http://127.0.0.1:1/a/%z/%x/%y.png")};
    auto dialog = makeDialog();
    list->setCurrentRow(2);
    EXPECT_EQ(url->text(), QString::fromStdString(builtIn[2]->url));
    list->setCurrentRow(4);
    EXPECT_EQ(url->text(), settings->onlineMaps.at(0));
    EXPECT_EQ(agent->text(), QStringLiteral("Old agent"));
    dialog->listBoxRowChanged(-1);
    EXPECT_EQ(url->text(), settings->onlineMaps.at(0));
}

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
    EXPECT_EQ(storedOnlineMaps(), expected) << "saved at once";
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(OpenOnlineMapDialogTest, DeleteAsksOnlyForTheUsersRows)
{
    settings->onlineMaps = QStringList{QStringLiteral("http://a/%z/%x/%y.png"), QStringLiteral("http://b/%z/%x/%y.png")};
    auto dialog = makeDialog();

    list->setCurrentRow(3);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(dialogs().interactions.empty()) << "a built-in row is never deleted";
    EXPECT_EQ(list->count(), 6);

    list->setCurrentRow(5);
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(dialogs().interactions.size(), 1u);
    EXPECT_EQ(dialogs().interactions[0].title, QStringLiteral("Question"));
    EXPECT_EQ(dialogs().interactions[0].text, QStringLiteral("Do you really want to delete the selected map entry?"));
    EXPECT_EQ(settings->onlineMaps.size(), 2);

    list->setCurrentRow(5);
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(settings->onlineMaps, QStringList{QStringLiteral("http://a/%z/%x/%y.png")});
    EXPECT_EQ(storedOnlineMaps(), settings->onlineMaps);
    EXPECT_EQ(rows(), builtInNames() + settings->onlineMaps);
}

TEST_F(OpenOnlineMapDialogTest, OkLeavesTheChoiceInTheSettings)
{
    auto dialog = makeDialog();
    list->setCurrentRow(1);
    agent->setText(QStringLiteral("Tester"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromStdString(builtIn[1]->url));
    EXPECT_EQ(settings->onlineMapUserAgent, QStringLiteral("Tester"));
}

TEST_F(OpenOnlineMapDialogTest, TypedTemplateIsTakenWithoutARow)
{
    auto dialog = makeDialog();
    url->setText(QStringLiteral("http://127.0.0.1:1/typed/%z/%x/%y.png"));
    dialog->acceptedPressed();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/typed/%z/%x/%y.png"));
}

TEST_F(OpenOnlineMapDialogTest, DoubleClickChoosesAndAccepts)
{
    auto dialog = makeDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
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
    const QPoint third = list->viewport()->mapTo(dialog.get(), list->visualItemRect(list->item(2)).center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(list->currentRow(), 2);
    QSignalSpy rightPresses(list, &TracksListWidget::sig_rightMouseButtonPressed);

    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        QTest::mouseDClick(window, button, Qt::NoModifier, third);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
    }
    EXPECT_EQ(rightPresses.count(), 2);
    EXPECT_EQ(settings->lastOnlineMapUrl, QStringLiteral("http://127.0.0.1:1/old/%z/%x/%y.png"));

    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings->lastOnlineMapUrl, QString::fromStdString(builtIn[2]->url));
}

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

    auto again = makeDialog();
    EXPECT_EQ(rows().last(), QStringLiteral("http://added/%z/%x/%y.png"));
}

} // namespace
