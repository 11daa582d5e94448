#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGlobalSettings;
class CustMapViewWidget;
class QListWidget;
class Ui_MobileTrackManagerDialog;

namespace MapTrack {
class GpsTrack;
class TrackManager;
class TrackWayPoint;
} // namespace MapTrack

// The manager of a track database of the mobile editions: opens or creates the file,
// lists its tracks and the waypoints of the current track (or the bookmarks), renames,
// adds, deletes, imports and exports them, and hands the selection to the main window
// for the map. It lives as long as the main window and is only hidden in between, so
// the open database and the selection stay.
class MobileTrackManagerDialog : public QDialog {
    Q_OBJECT
public:
    MobileTrackManagerDialog(CustMapViewWidget* mapWidget, QWidget* parent = nullptr);
    ~MobileTrackManagerDialog() override;

    // Appends the selected tracks, read in full from the database, in the list's
    // selection order. A track that cannot be read is reported and left out.
    void getSelectedTracks(std::vector<std::shared_ptr<MapTrack::GpsTrack>>& tracks);
    // A new track "Waypoints" holding the selected waypoints themselves.
    std::shared_ptr<MapTrack::GpsTrack> getSelectedWaypoints();
    // The track the waypoint list belongs to: -1 for the bookmarks; *hasTrack false
    // (and 0) when there is none.
    int64_t getCurrentTrackId(bool* hasTrack) const;

    void reloadTrackList();
    void reloadWaypoints();
    // Opens the file, creating it and its tables when needed; a failure is reported and
    // leaves the window without a usable database.
    bool openTesselinMapDatabase(const QString& path);

    std::shared_ptr<MapTrack::TrackManager> getTrackManager() const { return trackManager; }
    const std::vector<std::shared_ptr<MapTrack::GpsTrack>>& listedTracks() const { return tracks; }
    const std::vector<std::shared_ptr<MapTrack::TrackWayPoint>>& listedWaypoints() const { return waypoints; }
    Ui_MobileTrackManagerDialog* form() const { return ui.get(); }

signals:
    void sig_showTracksInMap();
    void sig_showWaypointsInMap();

public slots:
    void cbxShowBookMarksChanged(bool checked);
    void btnClosePressed();
    void btnOpenFilePressed();
    void btnCreateNewDBPressed();
    void btnInfoPressed();
    void btnShowTracksInMapPressed();
    void btnShowWaypointsInMapPressed();
    void btnManageOnlineMapsPressed();
    void listTracksRightMouseButtonPressed(const QPoint& globalPos);
    void listWaypointsRightMouseButtonPressed(const QPoint& globalPos);
    void listTracksDoubleClicked(const QModelIndex& index);
    void listWaypointsDoubleClicked(const QModelIndex& index);
    void listTracksCurrentRowChanged(int row);
    void listWaypointsCurrentRowChanged(int row);

    // Editing, import and export.
    void slot_renameTrack();
    void slot_addEmptyTrack();
    void listTracksRemovePressed();
    void btnImportTrackPressed();
    void slot_exportTracks();
    void slot_addWaypoint();
    void slot_editWaypoint();
    void listWaypointsRemovePressed();
    void btnImportWaypointsPressed();
    void slot_exportWaypoints();

private:
    // The vector indices carried by the list's selected items, in the list's order;
    // items without a valid index are left out.
    static std::vector<size_t> selectedEntries(const QListWidget* list, size_t entryCount);
    void setDatabaseUsable(bool usable);
    Qt::WindowFlags dialogFlags() const;
    // A warning with the sentence and, below it, what the database reported.
    void showDatabaseError(const QString& sentence);
    // The sentence and, below it, what the manager's database last reported.
    static QString withDatabaseError(const QString& sentence, const MapTrack::TrackManager* manager);
    // A manager of its own on the open database, for the thread of a transfer.
    std::shared_ptr<MapTrack::TrackManager> transferManager() const;
    // After the question, deletes the selected entries one by one and names those the
    // database kept in one warning; false when there was nothing to do or the user declined.
    template <typename Entry>
    bool deleteSelected(const QString& question, const QListWidget* list,
                        const std::vector<std::shared_ptr<Entry>>& entries,
                        bool (MapTrack::TrackManager::*remove)(int64_t), const QString& failureSentence);
    // Store of an import: puts a file's track into the database through the manager, in
    // one transaction; runs on the transfer's thread.
    using ImportStore = std::function<bool(MapTrack::TrackManager&, const std::shared_ptr<MapTrack::GpsTrack>&)>;
    // Reads each chosen file and hands its track to store, off the GUI thread behind a
    // progress box; a file that cannot be read or stored (storeFailure names it with %1)
    // asks whether to go on. True when any file was chosen.
    bool importFiles(const QString& title, const QString& filter, const QString& storeFailure,
                     const ImportStore& store);

    std::unique_ptr<Ui_MobileTrackManagerDialog> ui;
    CustMapViewWidget* mapWidget;      // not owned
    CGlobalSettings* settings;         // not owned
    std::shared_ptr<MapTrack::TrackManager> trackManager;
    std::vector<std::shared_ptr<MapTrack::GpsTrack>> tracks;
    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> waypoints;
};
