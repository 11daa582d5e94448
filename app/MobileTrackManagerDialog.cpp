// The track database manager: the window, its database, its two lists and their menus,
// and the editing, import and export that its buttons and menus start.
#include "app/MobileTrackManagerDialog.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/EditOnlineMapsDBDialog.h"
#include "app/ModalDialogs.h"
#include "app/TrackTransfer.h"
#include "app/TracksListWidget.h"
#include "app/WaypointEditDialog.h"
#include "core/GeoPoint.h"
#include "core/GpsTrack.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapViewPosition.h"
#include "trackreader/TrackManager.h"
#include "ui_MobileTrackManagerDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidgetItem>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QUrl>

#include <functional>
#include <utility>

namespace {

// Passed through tr() where it is used. The Qt file dialog takes the ";;"-separated entries as
// separate filter choices, the first being the default, and track import uses it.
const char* const TRACK_FILE_FILTER = "GPS track file (*.gpx *.kml *.kmz);;GPX (*.gpx);;KML (*.kml);;KMZ (*.kmz)";
// Used for both opening and creating a database, so both dialogs offer the same suffixes.
const char* const DATABASE_FILE_FILTER = "Tesselin Map database (*.sqlite *.db)";

// Flags for the getText prompts of renaming and adding a track, so they appear as dialogs with no
// frame.
Qt::WindowFlags inputBoxFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::FramelessWindowHint;
}

// Converts text to the UTF-8 std::string form in which the track manager takes paths and names.
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The byte count is passed explicitly, so the whole std::string is converted rather than stopping
// at an embedded NUL byte.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Folder + base + suffix, with " (2)", " (3)" ... before the suffix while that path is
// taken by this export or by a file already there: a folder export never overwrites.
QString unusedPath(const QString& folder, const QString& base, const QString& suffix, QSet<QString>& taken)
{
    // Example: with folder "/out/", base "walk" and suffix ".gpx", the first try is
    // "/out/walk.gpx". If that is taken, the next try is "/out/walk (2).gpx", then "/out/walk
    // (3).gpx", and so on.
    QString path = folder + base + suffix;
    for (int number = 2; taken.contains(path) || QFileInfo::exists(path); ++number)
        path = folder + base + QStringLiteral(" (%1)").arg(number) + suffix;
    // Recorded before anything is written, since the files are only written later by the transfer.
    // Without this, two entries with the same base would both get the same free path.
    taken.insert(path);
    return path;
}

// Each item keeps its position in names under Qt::UserRole. Callers build names in the order of
// the tracks or waypoints vector, so that number is the entry's index in the vector, whatever
// order the list shows.
void fillList(QListWidget* list, const QStringList& names)
{
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names.at(i));
        item->setData(Qt::UserRole, static_cast<unsigned int>(i));
        list->addItem(item);
    }
}

} // namespace

MobileTrackManagerDialog::MobileTrackManagerDialog(CustMapViewWidget* mapWidget_, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_MobileTrackManagerDialog>())
    , mapWidget(mapWidget_)
    , settings(CGlobalSettings::getInstance())
{
    // Must come first: it creates every widget that the connections below refer to.
    ui->setupUi(this);

    connect(ui->cbxShowBookmarks, &QCheckBox::toggled, this, &MobileTrackManagerDialog::cbxShowBookMarksChanged);
    connect(ui->btnClose, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnClosePressed);
    connect(ui->btnOpenFile, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnOpenFilePressed);
    connect(ui->btnInfo, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnInfoPressed);
    connect(ui->btnImportTrack, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnImportTrackPressed);
    connect(ui->btnShowTracksInMap, &QPushButton::pressed, this,
            &MobileTrackManagerDialog::btnShowTracksInMapPressed);
    connect(ui->btnImportWaypoints, &QPushButton::pressed, this,
            &MobileTrackManagerDialog::btnImportWaypointsPressed);
    connect(ui->btnShowWaypointsInMap, &QPushButton::pressed, this,
            &MobileTrackManagerDialog::btnShowWaypointsInMapPressed);
    connect(ui->btnOnlineMaps, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnManageOnlineMapsPressed);
    connect(ui->btnCreateNewDB, &QPushButton::pressed, this, &MobileTrackManagerDialog::btnCreateNewDBPressed);
    // The right-click and remove signals come from TracksListWidget. The remove signal runs the
    // same delete slots as the menus' "Remove selected..." entries.
    connect(ui->listTracks, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MobileTrackManagerDialog::listTracksRightMouseButtonPressed);
    connect(ui->listWaypoints, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MobileTrackManagerDialog::listWaypointsRightMouseButtonPressed);
    connect(ui->listTracks, &TracksListWidget::sig_removeSelectedItem, this,
            &MobileTrackManagerDialog::listTracksRemovePressed);
    connect(ui->listWaypoints, &TracksListWidget::sig_removeSelectedItem, this,
            &MobileTrackManagerDialog::listWaypointsRemovePressed);
    connect(ui->listTracks, &QListWidget::doubleClicked, this, &MobileTrackManagerDialog::listTracksDoubleClicked);
    connect(ui->listWaypoints, &QListWidget::doubleClicked, this,
            &MobileTrackManagerDialog::listWaypointsDoubleClicked);
    // Choosing another track reloads the waypoint list for that track.
    connect(ui->listTracks, &QListWidget::currentRowChanged, this,
            &MobileTrackManagerDialog::listTracksCurrentRowChanged);
    connect(ui->listWaypoints, &QListWidget::currentRowChanged, this,
            &MobileTrackManagerDialog::listWaypointsCurrentRowChanged);

    // No database is open yet, so the three groups stay disabled until openTesselinMapDatabase
    // succeeds.
    setDatabaseUsable(false);
}

// Defined here, where Ui_MobileTrackManagerDialog is a complete type, because the unique_ptr
// member's deleter needs the complete type.
MobileTrackManagerDialog::~MobileTrackManagerDialog() = default;

// ---- Helpers ----

std::vector<size_t> MobileTrackManagerDialog::selectedEntries(const QListWidget* list, size_t entryCount)
{
    // Indices come back in the order of selectedItems, not necessarily the list's order.
    std::vector<size_t> entries;
    for (const QListWidgetItem* item : list->selectedItems()) {
        bool ok = false;
        const unsigned int index = item->data(Qt::UserRole).toUInt(&ok);
        // An item whose stored number cannot be read, or is not below entryCount, is skipped. So a
        // list out of step with its vector never indexes past the vector's end.
        if (ok && index < entryCount)
            entries.push_back(index);
    }
    return entries;
}

void MobileTrackManagerDialog::setDatabaseUsable(bool usable)
{
    ui->groupBoxTracks->setEnabled(usable);
    ui->groupBoxWaypoints->setEnabled(usable);
    ui->groupBoxOptions->setEnabled(usable);
}

// This dialog's own flags without the minimize, help and close buttons. The child dialogs it opens
// are given these flags.
Qt::WindowFlags MobileTrackManagerDialog::dialogFlags() const
{
    return windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint
                             | Qt::WindowCloseButtonHint);
}

// Appends the manager's last database error after a blank line. With a null manager or an empty
// error text, the sentence comes back unchanged.
QString MobileTrackManagerDialog::withDatabaseError(const QString& sentence, const MapTrack::TrackManager* manager)
{
    if (!manager || manager->lastDatabaseError.empty())
        return sentence;
    return sentence + QStringLiteral("\n\n") + fromUtf8(manager->lastDatabaseError);
}

// Always reports the error text of the dialog's own manager, never a transfer manager's.
void MobileTrackManagerDialog::showDatabaseError(const QString& sentence)
{
    ModalDialogs::instance().warning(this, tr("Error"), withDatabaseError(sentence, trackManager.get()));
}

std::shared_ptr<MapTrack::TrackManager> MobileTrackManagerDialog::transferManager() const
{
    // The transfer's thread opens its own connections through a manager nobody else
    // uses meanwhile, so that nothing of SQLite or of the manager's error text is shared
    // between threads.
    auto manager = std::make_shared<MapTrack::TrackManager>();
    // Only the database path and busy timeout are carried over. None of the error text or other
    // state of the dialog's manager goes with them.
    manager->databasePath = trackManager->databasePath;
    manager->databaseBusyTimeoutMs = trackManager->databaseBusyTimeoutMs;
    return manager;
}

// Returns false only when there is no manager or the user answers no. Once the user confirms, it
// returns true even if some deletions failed, so the caller reloads the list either way.
template <typename Entry>
bool MobileTrackManagerDialog::deleteSelected(const QString& question, const QListWidget* list,
                                              const std::vector<std::shared_ptr<Entry>>& entries,
                                              bool (MapTrack::TrackManager::*remove)(int64_t),
                                              const QString& failureSentence)
{
    if (!trackManager)
        return false;
    if (!ModalDialogs::instance().question(this, tr("Warning"), question))
        return false;
    // Example: with A, B and C selected, if only B's removal fails, one warning shows
    // failureSentence with "%1" replaced by "B".
    QStringList failed;
    for (const size_t index : selectedEntries(list, entries.size())) {
        const Entry& entry = *entries[index];
        // Calls the given member function on the dialog's manager with the entry's database row
        // id.
        if (!((*trackManager).*remove)(entry.dbRowId))
            failed << fromUtf8(entry.name);
    }
    if (!failed.isEmpty())
        showDatabaseError(failureSentence.arg(failed.join(", ")));
    return true;
}

// Returns false when the file dialog is cancelled. Otherwise it returns true after the transfer
// has run, whatever came of each file, so the caller refreshes its list.
bool MobileTrackManagerDialog::importFiles(const QString& title, const QString& filter, const QString& storeFailure,
                                           const ImportStore& store)
{
    const QStringList paths =
        ModalDialogs::instance().getOpenFileNames(this, title, settings->lastTrackDir, filter);
    if (paths.isEmpty())
        return false;
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    // The lambda captures everything by value and stores through its own transfer manager. Nothing
    // it uses is shared with the dialog's trackManager or with the lists.
    const std::shared_ptr<MapTrack::TrackManager> manager = transferManager();
    // Runs once for each chosen file, by index into paths. A default Problem means the file was
    // read and stored. Both failure kinds carry true, with a text that asks whether to cancel.
    const auto importFile = [paths, manager, storeFailure, store](int index) {
        const QString& path = paths.at(index);
        const QString baseName = QFileInfo(path).baseName();
        std::string reason;
        const std::shared_ptr<MapTrack::GpsTrack> track = MapTrack::TrackManager::openFile(utf8(path), &reason);
        if (!track) {
            QString text = tr("Error while loading file: ") + baseName + tr(". Do you want to cancel the import now?");
            // The reader's reason follows as the database's does after a failed store.
            if (!reason.empty())
                text += QStringLiteral("\n\n") + fromUtf8(reason);
            return TrackTransfer::Problem{text, true};
        }
        // store is the caller's lambda: whole tracks for track import, only the file's waypoints
        // for waypoint import.
        if (!store(*manager, track))
            return TrackTransfer::Problem{withDatabaseError(storeFailure.arg(baseName), manager.get()), true};
        return TrackTransfer::Problem();
    };
    // The progress text gets the file name and the file's number out of the total.
    TrackTransfer(this, title, tr("Importing %1 (file %2 of %3)")).run(names, importFile);
    return true;
}

// ---- Database and lists ----

bool MobileTrackManagerDialog::openTesselinMapDatabase(const QString& path)
{
    {
        // The old lists and the old database have nothing more to say.
        const QSignalBlocker trackBlocker(ui->listTracks);
        const QSignalBlocker waypointBlocker(ui->listWaypoints);
        const QSignalBlocker bookmarkBlocker(ui->cbxShowBookmarks);
        ui->listTracks->clear();
        ui->listWaypoints->clear();
        // Unchecked while its signals are blocked, so cbxShowBookMarksChanged does not reload
        // waypoints through the old manager.
        ui->cbxShowBookmarks->setChecked(false);
    }
    // The vectors are emptied along with the lists, which keeps every list index valid for its
    // vector.
    tracks.clear();
    waypoints.clear();
    // A fresh manager for each open. The dialog drops the previous one here.
    trackManager = std::make_shared<MapTrack::TrackManager>();

    // If initialization fails, the groups are disabled, and the path is neither remembered nor
    // saved.
    if (!trackManager->initializeDatabase(utf8(path))) {
        setDatabaseUsable(false);
        showDatabaseError(tr("Error while opening Tesselin Map database file."));
        return false;
    }
    // Also re-enables the tracks group, which a checked bookmark box had disabled.
    setDatabaseUsable(true);
    reloadTrackList();
    // The remembered path is where the open and create dialogs start next time.
    settings->lastMobileDatabaseFile = path;
    settings->saveSettings();
    return true;
}

void MobileTrackManagerDialog::reloadTrackList()
{
    std::vector<std::shared_ptr<MapTrack::GpsTrack>> read;
    // Without a database there is nothing to read and nothing that failed.
    const bool ok = !trackManager || trackManager->getListOfTracksFromDB(read);
    {
        const QSignalBlocker blocker(ui->listTracks);
        ui->listTracks->clear();
        // The vector and the list are rebuilt together while signals are blocked, so each item's
        // stored index matches tracks. After a failed read, whatever the manager left in read is
        // listed.
        tracks = std::move(read);
        QStringList names;
        for (const auto& track : tracks)
            names << fromUtf8(track->name);
        fillList(ui->listTracks, names);
        // No current row is set, and no signal fires for it. The waypoint list is therefore
        // reloaded explicitly at the end.
        ui->listTracks->setCurrentRow(-1);
    }
    // A failed read and a read that returned but left an error text get different messages. The
    // latter means part of the list is missing.
    if (!ok)
        showDatabaseError(tr("Error while reading the tracks from the database."));
    else if (trackManager && !trackManager->lastDatabaseError.empty())
        showDatabaseError(tr("Some tracks of the database could not be listed."));
    // No track is current any more: the waypoint list follows.
    reloadWaypoints();
}

void MobileTrackManagerDialog::reloadWaypoints()
{
    {
        const QSignalBlocker blocker(ui->listWaypoints);
        ui->listWaypoints->clear();
    }
    // Emptied before any early return, so with no track or no manager both the list and the vector
    // stay empty.
    waypoints.clear();
    bool hasTrack = false;
    const int64_t trackId = getCurrentTrackId(&hasTrack);
    if (!hasTrack || !trackManager)
        return;
    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> read;
    if (!trackManager->getWaypointsFromDB(read, false, trackId)) {
        showDatabaseError(tr("Error while reading the waypoints from the database."));
        return;
    }
    waypoints = std::move(read);
    QStringList names;
    for (const auto& waypoint : waypoints)
        names << fromUtf8(waypoint->name);
    {
        const QSignalBlocker blocker(ui->listWaypoints);
        fillList(ui->listWaypoints, names);
        ui->listWaypoints->setCurrentRow(-1);
    }
    // The rest is listed; what was left out is told.
    if (!trackManager->lastDatabaseError.empty())
        showDatabaseError(tr("Some waypoints of the database could not be listed."));
}

// There are three outcomes. With the bookmark box checked, it returns -1 and hasTrack true. With
// no valid current row, it returns 0 and hasTrack false. Otherwise it returns the current track's
// row id. Callers go by hasTrack, not the value. hasTrack may be null.
int64_t MobileTrackManagerDialog::getCurrentTrackId(bool* hasTrack) const
{
    if (ui->cbxShowBookmarks->isChecked()) {
        if (hasTrack)
            *hasTrack = true;
        return -1;
    }
    const int row = ui->listTracks->currentRow();
    if (row < 0 || row >= static_cast<int>(tracks.size())) {
        if (hasTrack)
            *hasTrack = false;
        return 0;
    }
    if (hasTrack)
        *hasTrack = true;
    return tracks[static_cast<size_t>(row)]->dbRowId;
}

// Appends to result without clearing it. Each selected track is read in full from the database by
// its row id. Tracks that cannot be read are named together in one warning and left out.
void MobileTrackManagerDialog::getSelectedTracks(std::vector<std::shared_ptr<MapTrack::GpsTrack>>& result)
{
    if (!trackManager)
        return;
    QStringList unreadable;
    for (const size_t index : selectedEntries(ui->listTracks, tracks.size())) {
        const MapTrack::GpsTrack& listed = *tracks[index];
        if (auto track = trackManager->getFullTrackFromDB(listed.dbRowId))
            result.push_back(std::move(track));
        else
            unreadable << fromUtf8(listed.name);
    }
    if (!unreadable.isEmpty())
        showDatabaseError(tr("Error while reading these tracks from the database: %1").arg(unreadable.join(", ")));
}

// A new track named "Waypoints" holding the selected entries' own shared pointers, not copies of
// the waypoints. It has no waypoints when none are selected.
std::shared_ptr<MapTrack::GpsTrack> MobileTrackManagerDialog::getSelectedWaypoints()
{
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = "Waypoints";
    for (const size_t index : selectedEntries(ui->listWaypoints, waypoints.size()))
        track->waypoints.push_back(waypoints[index]);
    return track;
}

// ---- Window slots ----

void MobileTrackManagerDialog::cbxShowBookMarksChanged(bool checked)
{
    // While the box is checked, waypoints do not belong to a listed track (the id is -1), so the
    // track list is disabled and the waypoints are reloaded.
    ui->groupBoxTracks->setEnabled(!checked);
    reloadWaypoints();
}

void MobileTrackManagerDialog::btnClosePressed()
{
    // Closes the dialog with the Rejected result.
    reject();
}

void MobileTrackManagerDialog::btnOpenFilePressed()
{
    const QString path = ModalDialogs::instance().getOpenFileName(
        this, tr("Open Tesselin Map database"), settings->lastMobileDatabaseFile, tr(DATABASE_FILE_FILTER));
    if (!path.isEmpty())
        openTesselinMapDatabase(path);
}

void MobileTrackManagerDialog::btnCreateNewDBPressed()
{
    const QString path = ModalDialogs::instance().getSaveFileName(
        this, tr("Create Tesselin Map database"), settings->lastMobileDatabaseFile, tr(DATABASE_FILE_FILTER));
    // Creating differs from opening only in the file dialog used to pick the path. Both hand the
    // path to openTesselinMapDatabase.
    if (!path.isEmpty())
        openTesselinMapDatabase(path);
}

void MobileTrackManagerDialog::btnInfoPressed()
{
    if (!ModalDialogs::instance().question(
            this, tr("Information"),
            tr("The mobile database manager can be used to view, edit, and export tracks and waypoints from the "
               "mobile versions of Tesselin Map. Do you want to open the Mobile Database Manager website with "
               "usage instructions?")))
        return;
    // The address is the update site's URL with "/mobiledbmanager" built on by serviceUrl.
    // TolerantMode accepts it as written.
    QDesktopServices::openUrl(
        QUrl(CGlobalSettings::serviceUrl(settings->updateSiteUrl, QStringLiteral("/mobiledbmanager")),
             QUrl::TolerantMode));
}

void MobileTrackManagerDialog::btnShowTracksInMapPressed()
{
    // With nothing selected, a warning is shown and the dialog stays open.
    if (ui->listTracks->selectedItems().isEmpty()) {
        ModalDialogs::instance().warning(this, tr("Error"), tr("Select at least one track."));
        return;
    }
    // The selection outlives the hiding: the receiver reads it now.
    accept();
    emit sig_showTracksInMap();
}

void MobileTrackManagerDialog::btnShowWaypointsInMapPressed()
{
    if (ui->listWaypoints->selectedItems().isEmpty()) {
        ModalDialogs::instance().warning(this, tr("Error"), tr("Select at least one waypoint."));
        return;
    }
    accept();
    // As with tracks, the dialog is accepted before the signal, and the selection is still there
    // for the receiver.
    emit sig_showWaypointsInMap();
}

void MobileTrackManagerDialog::btnManageOnlineMapsPressed()
{
    if (!trackManager)
        return;
    // The online maps dialog works on the same manager as this dialog.
    EditOnlineMapsDBDialog dialog(trackManager, this);
    dialog.setWindowFlags(dialogFlags());
    ModalDialogs::instance().execDialog(&dialog);
}

void MobileTrackManagerDialog::listTracksRightMouseButtonPressed(const QPoint& globalPos)
{
    // A disabled list, with no database or while the bookmark box is checked, shows no menu.
    if (!ui->listTracks->isEnabled())
        return;
    QMenu menu(this);
    // Offered only when exactly one track is selected, the same condition slot_renameTrack checks.
    if (ui->listTracks->selectedItems().size() == 1)
        connect(menu.addAction(tr("Rename")), &QAction::triggered, this, &MobileTrackManagerDialog::slot_renameTrack);
    connect(menu.addAction(tr("Add empty track")), &QAction::triggered, this,
            &MobileTrackManagerDialog::slot_addEmptyTrack);
    connect(menu.addAction(tr("Select all")), &QAction::triggered, ui->listTracks, &QListWidget::selectAll);
    connect(menu.addAction(tr("Export selected...")), &QAction::triggered, this,
            &MobileTrackManagerDialog::slot_exportTracks);
    connect(menu.addAction(tr("Remove selected...")), &QAction::triggered, this,
            &MobileTrackManagerDialog::listTracksRemovePressed);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}

void MobileTrackManagerDialog::listWaypointsRightMouseButtonPressed(const QPoint& globalPos)
{
    if (!ui->listWaypoints->isEnabled())
        return;
    QMenu menu(this);
    if (ui->listWaypoints->selectedItems().size() == 1)
        connect(menu.addAction(tr("Edit waypoint")), &QAction::triggered, this,
                &MobileTrackManagerDialog::slot_editWaypoint);
    // Called only for hasTarget. "Add new waypoint" appears only when there is a current track or
    // the bookmark box is checked, which is what slot_addWaypoint requires.
    bool hasTarget = false;
    getCurrentTrackId(&hasTarget);
    if (hasTarget)
        connect(menu.addAction(tr("Add new waypoint")), &QAction::triggered, this,
                &MobileTrackManagerDialog::slot_addWaypoint);
    connect(menu.addAction(tr("Select all")), &QAction::triggered, ui->listWaypoints, &QListWidget::selectAll);
    connect(menu.addAction(tr("Export selected...")), &QAction::triggered, this,
            &MobileTrackManagerDialog::slot_exportWaypoints);
    connect(menu.addAction(tr("Remove selected...")), &QAction::triggered, this,
            &MobileTrackManagerDialog::listWaypointsRemovePressed);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}

void MobileTrackManagerDialog::listTracksDoubleClicked(const QModelIndex&)
{
    // slot_renameTrack acts only when exactly one track is selected. With several selected, a
    // double click does nothing.
    slot_renameTrack();
}

void MobileTrackManagerDialog::listWaypointsDoubleClicked(const QModelIndex&)
{
    slot_editWaypoint();
}

void MobileTrackManagerDialog::listTracksCurrentRowChanged(int)
{
    // The row argument is unused because reloadWaypoints reads the current row itself.
    reloadWaypoints();
}

void MobileTrackManagerDialog::listWaypointsCurrentRowChanged(int) {}

// ---- Tracks: editing, import and export ----

void MobileTrackManagerDialog::slot_renameTrack()
{
    // The one selected track: a right click leaves the current row where it was, so the
    // current row may be another track than the one the menu was opened for.
    const std::vector<size_t> selected = selectedEntries(ui->listTracks, tracks.size());
    if (!trackManager || selected.size() != 1)
        return;
    const std::shared_ptr<MapTrack::GpsTrack> track = tracks[selected.front()];
    bool ok = false;
    const QString name = ModalDialogs::instance().getText(this, tr("Rename track"), tr("New name"),
                                                          QLineEdit::Normal, fromUtf8(track->name), &ok,
                                                          inputBoxFlags());
    if (!ok)
        return;
    // The name is changed in the in-memory track before the database update. reloadTrackList then
    // re-reads from the database, so the list shows what the database holds even after a failed
    // update.
    track->name = utf8(name);
    if (!trackManager->updateTrackInDB(track->dbRowId, track->name, track->description))
        showDatabaseError(tr("Error while renaming the track."));
    reloadTrackList();
}

void MobileTrackManagerDialog::slot_addEmptyTrack()
{
    if (!trackManager)
        return;
    bool ok = false;
    // The prompt starts with "Track name" as its text.
    const QString name = ModalDialogs::instance().getText(this, tr("Add track"), tr("Track name"), QLineEdit::Normal,
                                                          tr("Track name"), &ok, inputBoxFlags());
    if (!ok)
        return;
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = utf8(name);
    // A negative result from addTrackToDB is a failure. The list is reloaded either way.
    if (trackManager->addTrackToDB(track, false, false) < 0)
        showDatabaseError(tr("Error while adding the track."));
    reloadTrackList();
}

void MobileTrackManagerDialog::listTracksRemovePressed()
{
    if (deleteSelected(tr("Do you really want to delete the selected tracks? This cannot be undone."), ui->listTracks,
                       tracks, &MapTrack::TrackManager::deleteTrackFromDB,
                       tr("Error while deleting these tracks: %1")))
        reloadTrackList();
}

void MobileTrackManagerDialog::btnImportTrackPressed()
{
    if (!trackManager)
        return;
    // Runs inside the transfer on the transfer manager it is given. A result of 0 or above counts
    // as stored.
    const auto store = [](MapTrack::TrackManager& manager, const std::shared_ptr<MapTrack::GpsTrack>& track) {
        return manager.addTrackToDB(track, false, false) >= 0;
    };
    if (importFiles(tr("Import GPS track(s)"), tr(TRACK_FILE_FILTER),
                    tr("Error while storing the track of file %1 in the database. "
                       "Do you want to cancel the import now?"),
                    store))
        reloadTrackList();
}

void MobileTrackManagerDialog::slot_exportTracks()
{
    if (!trackManager)
        return;
    const std::vector<size_t> selected = selectedEntries(ui->listTracks, tracks.size());
    if (selected.empty())
        return;

    // What to write where, taken from the list before the work starts.
    struct TrackExport {
        int64_t rowId;
        QString name;
        QString path;
    };
    std::vector<TrackExport> exports;
    // A single track is saved under a path the user picks. Several tracks go to a folder, each
    // named from its track time.
    if (selected.size() == 1) {
        const QString path = ModalDialogs::instance().getSaveFileName(this, tr("Save track to file"),
                                                                      settings->lastTrackDir, QStringLiteral("(*.gpx)"));
        if (path.isEmpty())
            return;
        const MapTrack::GpsTrack& listed = *tracks[selected.front()];
        exports.push_back({listed.dbRowId, fromUtf8(listed.name), path});
    } else {
        const QString chosen =
            ModalDialogs::instance().getExistingDirectory(this, tr("Select a target folder"), settings->lastTrackDir);
        if (chosen.isEmpty())
            return;
        const QString folder = CGlobalSettings::checkPathEndsWithSeparator(chosen);
        QSet<QString> written;
        for (const size_t index : selected) {
            const MapTrack::GpsTrack& listed = *tracks[index];
            // The track time in seconds since the epoch, formatted as date and time. Two tracks of
            // the same second get the same base, so unusedPath gives the second one " (2)".
            const QString base =
                QDateTime::fromSecsSinceEpoch(listed.time).toString(QStringLiteral("yyyy-MM-dd hh_mm_ss"));
            exports.push_back(
                {listed.dbRowId, fromUtf8(listed.name), unusedPath(folder, base, QStringLiteral(".gpx"), written)});
        }
    }

    QStringList names;
    for (const TrackExport& entry : exports)
        names << entry.name;
    const std::shared_ptr<MapTrack::TrackManager> manager = transferManager();
    // Reads each track in full through the transfer manager and writes it as GPX. Both failures
    // carry false, unlike the import's problems, and neither text asks whether to cancel.
    const auto exportTrack = [exports, manager](int index) {
        const TrackExport& entry = exports[static_cast<size_t>(index)];
        const std::shared_ptr<MapTrack::GpsTrack> track = manager->getFullTrackFromDB(entry.rowId);
        if (!track)
            return TrackTransfer::Problem{
                withDatabaseError(tr("Error while reading the track %1 from the database.").arg(entry.name),
                                  manager.get()),
                false};
        if (!MapTrack::TrackManager::exportTrackToFile(utf8(entry.path), track.get()))
            return TrackTransfer::Problem{
                tr("Error while exporting track ") + fromUtf8(track->name) + tr(" to ") + entry.path, false};
        return TrackTransfer::Problem();
    };
    TrackTransfer(this, tr("Export tracks"), tr("Exporting %1 (track %2 of %3)")).run(names, exportTrack);
}

// ---- Waypoints: editing, import and export ----

void MobileTrackManagerDialog::slot_addWaypoint()
{
    bool hasTarget = false;
    const int64_t trackId = getCurrentTrackId(&hasTarget);
    if (!hasTarget || !trackManager)
        return;

    // The position's constructor turns a centre that is no number or out of range into 0.
    MapCore::GeoPoint centre;
    if (mapWidget) {
        if (const auto position = mapWidget->getMapViewPosition()) {
            const MapCore::GeoPoint viewCentre = position->getCenter();
            centre = MapCore::GeoPoint(viewCentre.latitude, viewCentre.longitude);
        }
    }
    // A new waypoint placed at the view's centre, or at the default GeoPoint when there is no map
    // widget or no view position.
    auto waypoint =
        std::make_shared<MapTrack::TrackWayPoint>(centre.latitude, centre.longitude, 0.0f, 0, "", "", -1, true);

    WaypointEditDialog editor(this);
    editor.setWindowFlags(dialogFlags());
    // The editor gets the waypoint's own object, and that same object is stored once the editor is
    // accepted.
    editor.setWaypoint(waypoint.get(), true);
    // A cancelled editor leaves the database untouched.
    if (ModalDialogs::instance().execDialog(&editor) != QDialog::Accepted)
        return;
    if (trackManager->addWaypointToDB(waypoint, trackId) < 0)
        showDatabaseError(tr("Error while adding the waypoint."));
    reloadWaypoints();
}

void MobileTrackManagerDialog::slot_editWaypoint()
{
    // As with renaming: the one selected waypoint, which the menu entry was shown for.
    const std::vector<size_t> selected = selectedEntries(ui->listWaypoints, waypoints.size());
    if (!trackManager || selected.size() != 1)
        return;
    // The shared object from the waypoints vector. reloadWaypoints replaces the vector from the
    // database afterwards, successful save or not.
    const std::shared_ptr<MapTrack::TrackWayPoint> waypoint = waypoints[selected.front()];
    WaypointEditDialog editor(this);
    editor.setWindowFlags(dialogFlags());
    editor.setWaypoint(waypoint.get(), false);
    if (ModalDialogs::instance().execDialog(&editor) != QDialog::Accepted)
        return;
    if (!trackManager->updateWaypointInDB(waypoint))
        showDatabaseError(tr("Error while saving the waypoint."));
    reloadWaypoints();
}

void MobileTrackManagerDialog::listWaypointsRemovePressed()
{
    if (deleteSelected(tr("Do you really want to delete the selected waypoints? This cannot be undone."),
                       ui->listWaypoints, waypoints, &MapTrack::TrackManager::deleteWaypointFromDB,
                       tr("Error while deleting these waypoints: %1")))
        reloadWaypoints();
}

void MobileTrackManagerDialog::btnImportWaypointsPressed()
{
    bool hasTarget = false;
    const int64_t trackId = getCurrentTrackId(&hasTarget);
    if (!hasTarget || !trackManager)
        return;
    // trackId is captured by value, so every imported file's waypoints go to the track (or
    // bookmarks, -1) that was current when the import began.
    const auto store = [trackId](MapTrack::TrackManager& manager, const std::shared_ptr<MapTrack::GpsTrack>& track) {
        return manager.addWaypointsToDB(track->waypoints, trackId);
    };
    // Waypoint import offers GPX files only.
    if (importFiles(tr("Import waypoints"), tr("GPX (*.gpx)"),
                    tr("Error while storing the waypoints of file %1 in the database. "
                       "Do you want to cancel the import now?"),
                    store))
        reloadWaypoints();
}

void MobileTrackManagerDialog::slot_exportWaypoints()
{
    const QString path = ModalDialogs::instance().getSaveFileName(this, tr("Save waypoints to file"),
                                                                  settings->lastTrackDir, QStringLiteral("(*.gpx)"));
    if (path.isEmpty())
        return;
    // The selected waypoints are gathered after the file dialog closes, into a track on the stack
    // that is passed by address. This export runs directly, without a TrackTransfer.
    MapTrack::GpsTrack track;
    for (const size_t index : selectedEntries(ui->listWaypoints, waypoints.size()))
        track.waypoints.push_back(waypoints[index]);
    if (!MapTrack::TrackManager::exportTrackToFile(utf8(path), &track))
        ModalDialogs::instance().warning(this, tr("Error"), tr("Error while exporting waypoints to ") + path);
}
