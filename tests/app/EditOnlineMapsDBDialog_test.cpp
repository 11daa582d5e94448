// The editor of a track database's online maps: the sources as stored, in name order,
// shown in the fields; saving, adding and deleting straight into the database; refused
// and failed changes reported.
#include "app/EditOnlineMapsDBDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/ListRows.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "core/DownloadMapSource.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/FormattedTrackDb.h"
#include "ui_EditOnlineMapsDBDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapGenerator::DownloadMapSource;

// The names a new database stores by default, in the list's name order. Where two names differ
// first at a space and a hyphen, the one with the space sorts first, because a space is the lower
// character.
const QStringList kDefaultNames = {"MapQuest Open Aerial", "MapQuest-OSM", "OpenCycleMap", "OpenStreetMap"};

// Every database operation syncs its file; in memory that costs nothing.
QString temporaryFolderPattern()
{
    // Uses the shared-memory filesystem when it exists and is writable, and the system's temporary
    // folder otherwise. QTemporaryDir fills in the XXXXXX tail to make a unique folder.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/tesselin-onlinemaps-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/tesselin-onlinemaps-XXXXXX");
}

using AppTest::rowsOf;

class EditOnlineMapsDBDialogTest : public ::testing::Test {
protected:
    // Each test gets a new database in its own temporary folder, so the four default sources are
    // there at the start. A failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        manager = std::make_shared<MapTrack::TrackManager>();
        ASSERT_TRUE(manager->initializeDatabase(folder.filePath("maps.sqlite").toStdString()));
    }

    // The dialog reads the database when it is constructed, so any read error is reported during
    // this call.
    std::unique_ptr<EditOnlineMapsDBDialog> makeDialog()
    {
        return std::make_unique<EditOnlineMapsDBDialog>(manager);
    }
    // Reads the sources back from the database itself rather than from the list, so tests see what
    // was really stored. A failed read is recorded, but whatever was gathered is still returned.
    std::vector<std::shared_ptr<DownloadMapSource>> stored()
    {
        std::vector<std::shared_ptr<DownloadMapSource>> sources;
        EXPECT_TRUE(manager->getOnlineMapsFromDB(sources));
        return sources;
    }
    std::shared_ptr<DownloadMapSource> storedNamed(const std::string& name)
    {
        // Returns the first source with exactly this name, or null when there is none; tests check
        // it with ASSERT_TRUE before use.
        for (const auto& source : stored()) {
            if (source->name == name)
                return source;
        }
        return nullptr;
    }
    // Sets every editable field, always with the same user agent. The tests below show format
    // index 0 stored as "auto", 1 as "jpg" and 2 as "png".
    void fill(Ui_EditOnlineMapsDBDialog& ui, const QString& name, const QString& url, int minZoom, int maxZoom,
              int format)
    {
        ui.edtMapName->setText(name);
        ui.edtMapUrl->setText(url);
        ui.edtUserAgent->setText(QStringLiteral("Tester/1.0"));
        ui.spinBoxZoomMin->setValue(minZoom);
        ui.spinBoxZoomMax->setValue(maxZoom);
        ui.comboBoxImageFormat->setCurrentIndex(format);
    }
    // Message boxes the fake dialogs have recorded. They add up over a test, so a second message
    // is at index 1.
    std::vector<FakeModalDialogs::Interaction> messages()
    {
        return GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    }

    QTemporaryDir folder{temporaryFolderPattern()};
    std::shared_ptr<MapTrack::TrackManager> manager;
};

TEST_F(EditOnlineMapsDBDialogTest, ANewDatabaseShowsItsDefaultSourcesInNameOrder)
{
    const auto dialog = makeDialog();
    Ui_EditOnlineMapsDBDialog& ui = *dialog->form();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manage online maps"));
    EXPECT_EQ(dialog->size(), QSize(657, 530));
    EXPECT_EQ(ui.comboBoxImageFormat->count(), 3);
    EXPECT_EQ(ui.comboBoxImageFormat->itemText(0), QStringLiteral("Auto detect"));
    EXPECT_EQ(ui.spinBoxZoomMax->maximum(), 99);
    EXPECT_EQ(ui.buttonBox->standardButtons(), QDialogButtonBox::Close);
    // The list holds exactly the defaults, with nothing selected and the fields empty.
    EXPECT_EQ(rowsOf(ui.listWidget), kDefaultNames);
    EXPECT_EQ(ui.listWidget->currentRow(), -1);
    EXPECT_TRUE(ui.edtMapUrl->text().isEmpty());

    struct Shown {
        int row;
        const char* url;
        int maxZoom;
        int format;
    };
    // Rows 3 and 1 are a PNG source and a JPEG source. Each row is made current in turn, and what
    // is shown is checked, covering both format indices and two maximum zooms.
    for (const Shown& s : {Shown{3, "https://tile.openstreetmap.org/%z/%x/%y.png", 22, 2},
                           Shown{1, "https://otile1.mqcdn.com/tiles/1.0.0/map/%z/%x/%y.jpg", 18, 1}}) {
        ui.listWidget->setCurrentRow(s.row);
        EXPECT_EQ(ui.edtMapName->text(), kDefaultNames[s.row]);
        EXPECT_EQ(ui.edtMapUrl->text(), QLatin1String(s.url));
        EXPECT_EQ(ui.spinBoxZoomMin->value(), 0);
        EXPECT_EQ(ui.spinBoxZoomMax->value(), s.maxZoom);
        EXPECT_EQ(ui.comboBoxImageFormat->currentIndex(), s.format);
        EXPECT_FALSE(ui.edtUserAgent->text().isEmpty());
    }

    // Close rejects the dialog rather than accepting it.
    ui.buttonBox->button(QDialogButtonBox::Close)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(EditOnlineMapsDBDialogTest, AddedSourcesAreStoredAndMadeCurrent)
{
    const auto dialog = makeDialog();
    Ui_EditOnlineMapsDBDialog& ui = *dialog->form();
    // A name with double quotes checks how such quotes are stored.
    fill(ui, QStringLiteral("Alpine \"topo\""), QStringLiteral("https://tiles.example.org/%z/%x/%y.png"), 3, 17, 0);
    ui.btnAddMapToList->click();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(ui.listWidget->count(), 5);
    EXPECT_EQ(ui.listWidget->currentRow(), 0) << "sorted first by name";
    // Double quotes come back as single quotes, both in the list and in the database.
    EXPECT_EQ(ui.listWidget->item(0)->text(), QStringLiteral("Alpine 'topo'"));
    const auto added = storedNamed("Alpine 'topo'");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->url, "https://tiles.example.org/%z/%x/%y.png");
    EXPECT_EQ(added->minZoom, 3);
    EXPECT_EQ(added->maxZoom, 17);
    EXPECT_EQ(added->userAgent, "Tester/1.0");
    EXPECT_EQ(added->imageFormat, "auto");
    EXPECT_EQ(added->copyright, "");
    EXPECT_FALSE(added->download);

    // Nothing is checked but the scheme: a source that would fetch from elsewhere than
    // a web server is refused, and said so.
    fill(ui, QStringLiteral("Local"), QStringLiteral("file:///etc/%z/%x/%y"), 0, 20, 2);
    ui.btnAddMapToList->click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("Error while adding the online map.")))
        << messages()[0].text.toStdString();
    // The refused source is not added, and the failed add leaves no row current.
    EXPECT_EQ(ui.listWidget->count(), 5);
    EXPECT_EQ(ui.listWidget->currentRow(), -1);
}

TEST_F(EditOnlineMapsDBDialogTest, SavingKeepsTheRowNumberCurrentAndTheAttribution)
{
    const auto dialog = makeDialog();
    Ui_EditOnlineMapsDBDialog& ui = *dialog->form();
    // Save with no current row changes nothing; the database still holds the four defaults.
    ui.btnSaveChanges->click(); // no current row: nothing
    EXPECT_EQ(stored().size(), 4u);

    ui.listWidget->setCurrentRow(0); // MapQuest Open Aerial
    // Read before the change, so the id and the fields the form does not edit can be compared
    // afterwards.
    const auto before = storedNamed("MapQuest Open Aerial");
    fill(ui, QStringLiteral("Zeta aerial"), QStringLiteral("http://aerial.example.org/%z/%x/%y.jpg"), 2, 19, 2);
    ui.btnSaveChanges->click();
    EXPECT_TRUE(messages().empty());
    // The renamed source moves to the end of the name order.
    EXPECT_EQ(rowsOf(ui.listWidget),
              (QStringList{"MapQuest-OSM", "OpenCycleMap", "OpenStreetMap", "Zeta aerial"}));
    EXPECT_EQ(ui.listWidget->currentRow(), 0) << "the same row number, whichever source now stands there";
    EXPECT_EQ(ui.edtMapName->text(), QStringLiteral("MapQuest-OSM"));
    const auto after = storedNamed("Zeta aerial");
    ASSERT_TRUE(after);
    // The same id shows that saving updated the stored source instead of adding a new one.
    EXPECT_EQ(after->id, before->id);
    EXPECT_EQ(after->url, "http://aerial.example.org/%z/%x/%y.jpg");
    EXPECT_EQ(after->minZoom, 2);
    EXPECT_EQ(after->maxZoom, 19);
    EXPECT_EQ(after->imageFormat, "png");
    EXPECT_EQ(after->copyright, before->copyright);
    EXPECT_EQ(after->download, before->download);

    // A refused change is reported and the stored source stays as it was.
    ui.listWidget->setCurrentRow(3);
    ui.edtMapUrl->setText(QStringLiteral("javascript:alert(1)"));
    ui.btnSaveChanges->click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("Error while saving the changes of the online map.")));
    EXPECT_EQ(storedNamed("Zeta aerial")->url, "http://aerial.example.org/%z/%x/%y.jpg");
}

TEST_F(EditOnlineMapsDBDialogTest, AnUnknownStoredFormatLeavesTheComboBoxWhereItWas)
{
    {
        // Written through the database helper directly, in its own block so the helper closes
        // before the dialog reads the file. The format it stores is one the combo box does not
        // list.
        TestSupport::FormattedTrackDb db(manager->databasePath);
        ASSERT_GE(db.addOnlineMap(DownloadMapSource("Webp tiles", "https://webp.example.org/%z/%x/%y", 1, 15, "UA",
                                                    "webp", "© Someone", true, -1)),
                  0);
    }
    const auto dialog = makeDialog();
    Ui_EditOnlineMapsDBDialog& ui = *dialog->form();
    ASSERT_EQ(ui.listWidget->item(4)->text(), QStringLiteral("Webp tiles"));
    // Selecting a JPEG source first puts the combo box at index 1, so the check below can show
    // that the unknown format left it there.
    ui.listWidget->setCurrentRow(1); // JPEG
    ui.listWidget->setCurrentRow(4);
    EXPECT_EQ(ui.edtMapName->text(), QStringLiteral("Webp tiles"));
    EXPECT_EQ(ui.comboBoxImageFormat->currentIndex(), 1);
    // Saving then writes the combo box's format over the unknown one, while the fields the form
    // does not show keep their values.
    ui.btnSaveChanges->click();
    const auto saved = storedNamed("Webp tiles");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->imageFormat, "jpg");
    EXPECT_EQ(saved->copyright, "© Someone");
    EXPECT_TRUE(saved->download);
}

TEST_F(EditOnlineMapsDBDialogTest, DeletingAsksFirst)
{
    const auto dialog = makeDialog();
    Ui_EditOnlineMapsDBDialog& ui = *dialog->form();
    // The key goes to the list widget; the dialog asks its question only when a row is current.
    QTest::keyClick(ui.listWidget, Qt::Key_Delete); // no current row: nothing asked
    EXPECT_TRUE(messages().empty());

    ui.listWidget->setCurrentRow(2);
    QTest::keyClick(ui.listWidget, Qt::Key_Delete);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Question"));
    EXPECT_EQ(messages()[0].text, QStringLiteral("Do you really want to delete the selected map entry?"));
    EXPECT_EQ(messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // The first question was not answered Yes, so nothing was deleted.
    EXPECT_EQ(stored().size(), 4u);

    // A Yes is queued for the next message box, and the removal slot is called directly rather
    // than through another key press.
    GuiTestEnvironment::dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    dialog->listBoxRemoveSelected();
    // Row 2 is gone from both the list and the database, and no row is left current.
    EXPECT_EQ(rowsOf(ui.listWidget), (QStringList{"MapQuest Open Aerial", "MapQuest-OSM", "OpenStreetMap"}));
    EXPECT_FALSE(storedNamed("OpenCycleMap"));
    EXPECT_EQ(ui.listWidget->currentRow(), -1);
}

TEST_F(EditOnlineMapsDBDialogTest, AnUnreadableDatabaseIsReported)
{
    QFile file(QString::fromStdString(manager->databasePath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The database file is overwritten with 8192 'x' bytes, so it no longer reads as a database.
    file.write(QByteArray(8192, 'x'));
    file.close();

    const auto dialog = makeDialog();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("Error while reading the online maps from the database.")));
    // The read error leaves the list empty rather than partly filled.
    EXPECT_EQ(dialog->form()->listWidget->count(), 0);

    fill(*dialog->form(), QStringLiteral("New"), QStringLiteral("https://new.example.org/%z/%x/%y.png"), 0, 18, 2);
    dialog->form()->btnAddMapToList->click();
    // Adding into the unreadable file fails too, and is reported as the second message.
    ASSERT_GE(messages().size(), 2u);
    EXPECT_TRUE(messages()[1].text.startsWith(QStringLiteral("Error while adding the online map.")));
}

// A source holding a value past the bound of the file's values is left out, the rest
// listed, and the user told which.
TEST_F(EditOnlineMapsDBDialogTest, ASourcePastTheValueBoundIsLeftOutAndTold)
{
    {
        TestSupport::FormattedTrackDb db(manager->databasePath);
        ASSERT_TRUE(db.run("INSERT INTO ONLINE_MAPS (map_id, om_name, om_url, om_copyright) VALUES (9, 'Huge', "
                           "'https://huge.example.org/', printf('%.*c', "
                           + std::to_string(MapTrack::TrackManager::kMaxValueBytes + 1) + ", 'x'))"));
    }
    const auto dialog = makeDialog();
    // The oversized row is skipped, and the four defaults are still listed.
    EXPECT_EQ(rowsOf(dialog->form()->listWidget), kDefaultNames);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    // The message names the skipped row by its row id.
    EXPECT_EQ(messages()[0].text, QStringLiteral("Some online maps of the database could not be listed.\n\nNot "
                                                 "listed: the online map of row id 9, which holds a value longer "
                                                 "than 4 MiB, the most this program reads."));
}

// A picture for a person to look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST_F(EditOnlineMapsDBDialogTest, Screenshot)
{
    // The test is skipped, with the reason, where no screen picture can be taken.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const auto dialog = makeDialog();
    // Row 3 is made current so that the fields are filled in the picture.
    dialog->form()->listWidget->setCurrentRow(3);
    EXPECT_TRUE(AppTest::ScreenPicture::showAndSave(dialog.get(), "edit_online_maps_db_dialog.png"));
}

} // namespace
