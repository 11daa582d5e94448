#include "app/Ui_MobileTrackManagerDialog.h"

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

QPushButton* makeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Below the buttons of a list box; as it cannot shrink, it keeps the box wide enough
// for its button texts.
QSpacerItem* boxWidthSpacer()
{
    return new QSpacerItem(271, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
}

} // namespace

void Ui_MobileTrackManagerDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("MobileTrackManagerDialog"));
    dialog->resize(640, 480);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    horizontalLayoutButtons = new QHBoxLayout();
    horizontalLayoutButtons->setObjectName(QStringLiteral("horizontalLayoutButtons"));
    btnOpenFile = makeButton(dialog, "btnOpenFile");
    horizontalLayoutButtons->addWidget(btnOpenFile);
    btnCreateNewDB = makeButton(dialog, "btnCreateNewDB");
    horizontalLayoutButtons->addWidget(btnCreateNewDB);
    btnInfo = makeButton(dialog, "btnInfo");
    horizontalLayoutButtons->addWidget(btnInfo);
    horizontalSpacerButtons = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutButtons->addItem(horizontalSpacerButtons);
    btnClose = makeButton(dialog, "btnClose");
    horizontalLayoutButtons->addWidget(btnClose);
    verticalLayout->addLayout(horizontalLayoutButtons);

    groupBoxOptions = new QGroupBox(dialog);
    groupBoxOptions->setObjectName(QStringLiteral("groupBoxOptions"));
    horizontalLayoutOptions = new QHBoxLayout(groupBoxOptions);
    horizontalLayoutOptions->setObjectName(QStringLiteral("horizontalLayoutOptions"));
    btnOnlineMaps = makeButton(groupBoxOptions, "btnOnlineMaps");
    horizontalLayoutOptions->addWidget(btnOnlineMaps);
    cbxShowBookmarks = new QCheckBox(groupBoxOptions);
    cbxShowBookmarks->setObjectName(QStringLiteral("cbxShowBookmarks"));
    horizontalLayoutOptions->addWidget(cbxShowBookmarks);
    horizontalSpacerOptions = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutOptions->addItem(horizontalSpacerOptions);
    verticalLayout->addWidget(groupBoxOptions);

    horizontalLayoutLists = new QHBoxLayout();
    horizontalLayoutLists->setObjectName(QStringLiteral("horizontalLayoutLists"));

    groupBoxTracks = new QGroupBox(dialog);
    groupBoxTracks->setObjectName(QStringLiteral("groupBoxTracks"));
    verticalLayoutTracks = new QVBoxLayout(groupBoxTracks);
    verticalLayoutTracks->setObjectName(QStringLiteral("verticalLayoutTracks"));
    listTracks = new TracksListWidget(groupBoxTracks);
    listTracks->setObjectName(QStringLiteral("listTracks"));
    listTracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalLayoutTracks->addWidget(listTracks);
    btnImportTrack = makeButton(groupBoxTracks, "btnImportTrack");
    verticalLayoutTracks->addWidget(btnImportTrack);
    btnShowTracksInMap = makeButton(groupBoxTracks, "btnShowTracksInMap");
    verticalLayoutTracks->addWidget(btnShowTracksInMap);
    horizontalSpacerTracks = boxWidthSpacer();
    verticalLayoutTracks->addItem(horizontalSpacerTracks);
    horizontalLayoutLists->addWidget(groupBoxTracks);

    horizontalSpacerBetween = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayoutLists->addItem(horizontalSpacerBetween);

    groupBoxWaypoints = new QGroupBox(dialog);
    groupBoxWaypoints->setObjectName(QStringLiteral("groupBoxWaypoints"));
    verticalLayoutWaypoints = new QVBoxLayout(groupBoxWaypoints);
    verticalLayoutWaypoints->setObjectName(QStringLiteral("verticalLayoutWaypoints"));
    listWaypoints = new TracksListWidget(groupBoxWaypoints);
    listWaypoints->setObjectName(QStringLiteral("listWaypoints"));
    listWaypoints->setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalLayoutWaypoints->addWidget(listWaypoints);
    btnImportWaypoints = makeButton(groupBoxWaypoints, "btnImportWaypoints");
    verticalLayoutWaypoints->addWidget(btnImportWaypoints);
    btnShowWaypointsInMap = makeButton(groupBoxWaypoints, "btnShowWaypointsInMap");
    verticalLayoutWaypoints->addWidget(btnShowWaypointsInMap);
    horizontalSpacerWaypoints = boxWidthSpacer();
    verticalLayoutWaypoints->addItem(horizontalSpacerWaypoints);
    horizontalLayoutLists->addWidget(groupBoxWaypoints);

    verticalLayout->addLayout(horizontalLayoutLists);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_MobileTrackManagerDialog::retranslateUi(QDialog* dialog)
{
    const char* context = "MobileTrackManagerDialog";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Mobile Database Manager"));
    btnOpenFile->setText(QCoreApplication::translate(context, "Open file"));
    btnCreateNewDB->setText(QCoreApplication::translate(context, "Create new"));
    btnInfo->setText(QCoreApplication::translate(context, "Info"));
    btnClose->setText(QCoreApplication::translate(context, "Close"));
    groupBoxOptions->setTitle(QCoreApplication::translate(context, "Options"));
    btnOnlineMaps->setText(QCoreApplication::translate(context, "Manage online maps"));
    cbxShowBookmarks->setText(QCoreApplication::translate(context, "Show global waypoints (\"Bookmarks\")"));
    groupBoxTracks->setTitle(QCoreApplication::translate(context, "Tracks"));
    btnImportTrack->setText(QCoreApplication::translate(context, "Import track from file"));
    btnShowTracksInMap->setText(QCoreApplication::translate(context, "Show selected tracks in map"));
    groupBoxWaypoints->setTitle(QCoreApplication::translate(context, "Waypoints/Bookmarks"));
    btnImportWaypoints->setText(QCoreApplication::translate(context, "Import waypoints from GPX file"));
    btnShowWaypointsInMap->setText(QCoreApplication::translate(context, "Show selected waypoints in map"));
}
