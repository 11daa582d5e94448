#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class Ui_EditOnlineMapsDBDialog;

namespace MapGenerator {
class DownloadMapSource;
}
namespace MapTrack {
class TrackManager;
}

// Edits the online tile sources stored in a track database for the mobile editions.
// Every change goes to the database at once; the desktop's own list of online maps is
// not involved.
class EditOnlineMapsDBDialog : public QDialog {
    Q_OBJECT
public:
    // The manager names the database; the dialog keeps a share of it while it lives.
    explicit EditOnlineMapsDBDialog(std::shared_ptr<MapTrack::TrackManager> trackManager, QWidget* parent = nullptr);
    ~EditOnlineMapsDBDialog() override;

    // Lists the stored sources by name; a failed read is reported and leaves the list
    // empty.
    void reloadOnlineMapsFromDB();

    const std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>>& sources() const { return onlineMaps; }
    Ui_EditOnlineMapsDBDialog* form() const { return ui.get(); }

public slots:
    void listBoxRowChanged(int row);
    void btnSaveChangesPressed();
    void btnAddAsNewMapPressed();
    void listBoxRemoveSelected();

private:
    // Copies the fields into the source (all but attribution and download flag).
    void takeFields(MapGenerator::DownloadMapSource& source) const;
    void showDatabaseError(const QString& sentence);

    std::unique_ptr<Ui_EditOnlineMapsDBDialog> ui;
    std::shared_ptr<MapTrack::TrackManager> trackManager;
    std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> onlineMaps;
};
