/*
 * Holds pointers to every widget, layout and spacer of the track database manager form, each
 * starting null, plus the two calls that build and label that form. The members fall into three
 * groups: the database button row, the options box, and the two lists side by side. Each list has
 * its own import and show-in-map buttons.
 */
#pragma once

class QCheckBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TracksListWidget;

// Form of the track database manager: the database buttons on top, the options below
// them, then the stored tracks beside the waypoints of the current track (or the
// bookmarks).
class Ui_MobileTrackManagerDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;

    QHBoxLayout* horizontalLayoutButtons = nullptr;
    QPushButton* btnOpenFile = nullptr;
    QPushButton* btnCreateNewDB = nullptr;
    QPushButton* btnInfo = nullptr;
    QSpacerItem* horizontalSpacerButtons = nullptr;
    QPushButton* btnClose = nullptr;

    QGroupBox* groupBoxOptions = nullptr;
    QHBoxLayout* horizontalLayoutOptions = nullptr;
    QPushButton* btnOnlineMaps = nullptr;
    QCheckBox* cbxShowBookmarks = nullptr;
    QSpacerItem* horizontalSpacerOptions = nullptr;

    QHBoxLayout* horizontalLayoutLists = nullptr;
    QGroupBox* groupBoxTracks = nullptr;
    QVBoxLayout* verticalLayoutTracks = nullptr;
    // The tracks list and the waypoints list share the TracksListWidget type, so any change to
    // that class shows in both columns.
    TracksListWidget* listTracks = nullptr;
    QPushButton* btnImportTrack = nullptr;
    QPushButton* btnShowTracksInMap = nullptr;
    QSpacerItem* horizontalSpacerTracks = nullptr;
    QSpacerItem* horizontalSpacerBetween = nullptr;
    QGroupBox* groupBoxWaypoints = nullptr;
    QVBoxLayout* verticalLayoutWaypoints = nullptr;
    TracksListWidget* listWaypoints = nullptr;
    QPushButton* btnImportWaypoints = nullptr;
    QPushButton* btnShowWaypointsInMap = nullptr;
    QSpacerItem* horizontalSpacerWaypoints = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
