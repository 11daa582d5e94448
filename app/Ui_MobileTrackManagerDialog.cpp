/*
 * Builds and labels the mobile database manager dialog: a top row of file buttons with Close set
 * apart, an options group, and two side-by-side group boxes, each holding a multi-select list with
 * its import and show buttons. setupUi creates and nests everything, then calls retranslateUi,
 * which needs every pointer set, and connectSlotsByName, which matches the dialog's slots against
 * the object names given here.
 */
#include "app/Ui_MobileTrackManagerDialog.h"

#include "app/FormLayout.h"
#include "app/TracksListWidget.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Below the buttons of a list box; as it cannot shrink, it keeps the box wide enough
// for its button texts.
QSpacerItem* boxWidthSpacer()
{
    // The 271-pixel width becomes the spacer's minimum and is what keeps each group box at least
    // that wide; zero height adds no vertical space.
    return new QSpacerItem(271, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
}

} // namespace

void Ui_MobileTrackManagerDialog::setupUi(QDialog* dialog)
{
    // A name the caller already gave the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("MobileTrackManagerDialog"));
    dialog->resize(640, 480);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");

    // Made with no parent; the addLayout below places it under verticalLayout, which then owns it.
    horizontalLayoutButtons = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayoutButtons");
    btnOpenFile = FormLayout::named<QPushButton>(dialog, "btnOpenFile");
    horizontalLayoutButtons->addWidget(btnOpenFile);
    btnCreateNewDB = FormLayout::named<QPushButton>(dialog, "btnCreateNewDB");
    horizontalLayoutButtons->addWidget(btnCreateNewDB);
    btnInfo = FormLayout::named<QPushButton>(dialog, "btnInfo");
    horizontalLayoutButtons->addWidget(btnInfo);
    // The spacer sits between btnInfo and btnClose, so any width it takes separates Close from the
    // other three buttons.
    horizontalSpacerButtons = FormLayout::horizontalSpacer();
    horizontalLayoutButtons->addItem(horizontalSpacerButtons);
    btnClose = FormLayout::named<QPushButton>(dialog, "btnClose");
    horizontalLayoutButtons->addWidget(btnClose);
    verticalLayout->addLayout(horizontalLayoutButtons);

    groupBoxOptions = FormLayout::named<QGroupBox>(dialog, "groupBoxOptions");
    horizontalLayoutOptions = FormLayout::named<QHBoxLayout>(groupBoxOptions, "horizontalLayoutOptions");
    btnOnlineMaps = FormLayout::named<QPushButton>(groupBoxOptions, "btnOnlineMaps");
    horizontalLayoutOptions->addWidget(btnOnlineMaps);
    cbxShowBookmarks = FormLayout::named<QCheckBox>(groupBoxOptions, "cbxShowBookmarks");
    horizontalLayoutOptions->addWidget(cbxShowBookmarks);
    horizontalSpacerOptions = FormLayout::horizontalSpacer();
    horizontalLayoutOptions->addItem(horizontalSpacerOptions);
    verticalLayout->addWidget(groupBoxOptions);

    // Holds the tracks box, a fixed gap and the waypoints box side by side.
    horizontalLayoutLists = FormLayout::named<QHBoxLayout>(nullptr, "horizontalLayoutLists");

    groupBoxTracks = FormLayout::named<QGroupBox>(dialog, "groupBoxTracks");
    verticalLayoutTracks = FormLayout::named<QVBoxLayout>(groupBoxTracks, "verticalLayoutTracks");
    listTracks = FormLayout::named<TracksListWidget>(groupBoxTracks, "listTracks");
    // Extended selection lets Ctrl and Shift pick several tracks at once, which the plural "Show
    // selected tracks" button relies on.
    listTracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalLayoutTracks->addWidget(listTracks);
    btnImportTrack = FormLayout::named<QPushButton>(groupBoxTracks, "btnImportTrack");
    verticalLayoutTracks->addWidget(btnImportTrack);
    btnShowTracksInMap = FormLayout::named<QPushButton>(groupBoxTracks, "btnShowTracksInMap");
    verticalLayoutTracks->addWidget(btnShowTracksInMap);
    horizontalSpacerTracks = boxWidthSpacer();
    verticalLayoutTracks->addItem(horizontalSpacerTracks);
    horizontalLayoutLists->addWidget(groupBoxTracks);

    // A fixed 20-pixel gap that does not grow, so extra width goes to the group boxes instead.
    horizontalSpacerBetween = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayoutLists->addItem(horizontalSpacerBetween);

    groupBoxWaypoints = FormLayout::named<QGroupBox>(dialog, "groupBoxWaypoints");
    verticalLayoutWaypoints = FormLayout::named<QVBoxLayout>(groupBoxWaypoints, "verticalLayoutWaypoints");
    listWaypoints = FormLayout::named<TracksListWidget>(groupBoxWaypoints, "listWaypoints");
    // Same multi-selection as the tracks list.
    listWaypoints->setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalLayoutWaypoints->addWidget(listWaypoints);
    btnImportWaypoints = FormLayout::named<QPushButton>(groupBoxWaypoints, "btnImportWaypoints");
    verticalLayoutWaypoints->addWidget(btnImportWaypoints);
    btnShowWaypointsInMap = FormLayout::named<QPushButton>(groupBoxWaypoints, "btnShowWaypointsInMap");
    verticalLayoutWaypoints->addWidget(btnShowWaypointsInMap);
    horizontalSpacerWaypoints = boxWidthSpacer();
    verticalLayoutWaypoints->addItem(horizontalSpacerWaypoints);
    horizontalLayoutLists->addWidget(groupBoxWaypoints);

    verticalLayout->addLayout(horizontalLayoutLists);

    // Texts come last, after every pointer used in retranslateUi has been set.
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_MobileTrackManagerDialog::retranslateUi(QDialog* dialog)
{
    // The context matches the dialog's default object name; translation files must list these
    // strings under it.
    const char* context = "MobileTrackManagerDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Mobile Database Manager"));
    btnOpenFile->setText(QCoreApplication::translate(context, "Open file"));
    btnCreateNewDB->setText(QCoreApplication::translate(context, "Create new"));
    btnInfo->setText(QCoreApplication::translate(context, "Info"));
    btnClose->setText(QCoreApplication::translate(context, "Close"));
    groupBoxOptions->setTitle(QCoreApplication::translate(context, "Options"));
    btnOnlineMaps->setText(QCoreApplication::translate(context, "Manage online maps"));
    // The escaped quotes put literal quote marks around the word in the check box label.
    cbxShowBookmarks->setText(QCoreApplication::translate(context, "Show global waypoints (\"Bookmarks\")"));
    groupBoxTracks->setTitle(QCoreApplication::translate(context, "Tracks"));
    btnImportTrack->setText(QCoreApplication::translate(context, "Import track from file"));
    btnShowTracksInMap->setText(QCoreApplication::translate(context, "Show selected tracks in map"));
    groupBoxWaypoints->setTitle(QCoreApplication::translate(context, "Waypoints/Bookmarks"));
    btnImportWaypoints->setText(QCoreApplication::translate(context, "Import waypoints from GPX file"));
    btnShowWaypointsInMap->setText(QCoreApplication::translate(context, "Show selected waypoints in map"));
}
