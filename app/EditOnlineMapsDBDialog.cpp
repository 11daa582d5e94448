/*
 * Edits the online map sources kept in the track manager's database. A reload reads all sources
 * into onlineMaps and lists their names in the same order, so a list row is also the index into
 * that vector. Choosing a row copies its source into the form fields, and takeFields copies them
 * back. Saving, adding and a confirmed delete each write to the database first and then reload the
 * whole list. Database failures are shown with the manager's last error text appended.
 */
#include "app/EditOnlineMapsDBDialog.h"

#include "app/ModalDialogs.h"
#include "app/TracksListWidget.h"
#include "core/DownloadMapSource.h"
#include "trackreader/TrackManager.h"
#include "ui_EditOnlineMapsDBDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <utility>

namespace {

// The combo box rows in their order; the stored format strings of the mobile editions.
const char* const IMAGE_FORMATS[] = {"auto", "jpg", "png"};

// Finds the combo row for a stored format by exact match; any other string gives -1.
int formatIndex(const std::string& format)
{
    // The bound 3 is the number of entries in IMAGE_FORMATS.
    for (int i = 0; i < 3; ++i) {
        if (format == IMAGE_FORMATS[i])
            return i;
    }
    return -1;
}

} // namespace

EditOnlineMapsDBDialog::EditOnlineMapsDBDialog(std::shared_ptr<MapTrack::TrackManager> manager, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_EditOnlineMapsDBDialog>())
    , trackManager(std::move(manager))
{
    ui->setupUi(this);

    connect(ui->btnAddMapToList, &QPushButton::pressed, this, &EditOnlineMapsDBDialog::btnAddAsNewMapPressed);
    connect(ui->btnSaveChanges, &QPushButton::pressed, this, &EditOnlineMapsDBDialog::btnSaveChangesPressed);
    connect(ui->listWidget, &TracksListWidget::sig_removeSelectedItem, this,
            &EditOnlineMapsDBDialog::listBoxRemoveSelected);
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, &EditOnlineMapsDBDialog::listBoxRowChanged);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Loading happens last, with no row selected, so the fields keep what the form set up.
    reloadOnlineMapsFromDB();
}

EditOnlineMapsDBDialog::~EditOnlineMapsDBDialog() = default;

void EditOnlineMapsDBDialog::showDatabaseError(const QString& sentence)
{
    // The manager's last error, if any, follows the sentence after a blank line.
    QString text = sentence;
    if (trackManager && !trackManager->lastDatabaseError.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(trackManager->lastDatabaseError);
    ModalDialogs::instance().warning(this, tr("Error"), text);
}

void EditOnlineMapsDBDialog::reloadOnlineMapsFromDB()
{
    // Cleared first so that after a failed read the vector and the list are both empty and rows
    // still match indices.
    onlineMaps.clear();
    std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> read;
    // A missing manager counts as a failed read.
    const bool ok = trackManager && trackManager->getOnlineMapsFromDB(read);
    {
        // Emptying the list makes no row current; that must not touch the fields.
        const QSignalBlocker blocker(ui->listWidget);
        ui->listWidget->clear();
    }
    if (!ok) {
        showDatabaseError(tr("Error while reading the online maps from the database."));
        return;
    }
    onlineMaps = std::move(read);
    {
        const QSignalBlocker blocker(ui->listWidget);
        for (const auto& source : onlineMaps)
            ui->listWidget->addItem(QString::fromStdString(source->name));
        // Done with signals blocked, so no row is current afterwards and the fields still show
        // their previous text.
        ui->listWidget->setCurrentRow(-1);
    }
    // The rest is listed; what was left out is told.
    if (!trackManager->lastDatabaseError.empty())
        showDatabaseError(tr("Some online maps of the database could not be listed."));
}

void EditOnlineMapsDBDialog::listBoxRowChanged(int row)
{
    // The list reports -1 when no row is current; that case and any stale row are ignored.
    if (row < 0 || row >= static_cast<int>(onlineMaps.size()))
        return;
    const MapGenerator::DownloadMapSource& source = *onlineMaps[static_cast<size_t>(row)];
    ui->edtMapName->setText(QString::fromStdString(source.name));
    ui->edtMapUrl->setText(QString::fromStdString(source.url));
    ui->edtUserAgent->setText(QString::fromStdString(source.userAgent));
    ui->spinBoxZoomMax->setValue(source.maxZoom);
    ui->spinBoxZoomMin->setValue(source.minZoom);
    const int index = formatIndex(source.imageFormat);
    // An unknown format leaves the combo box on its previous row.
    if (index >= 0)
        ui->comboBoxImageFormat->setCurrentIndex(index);
}

void EditOnlineMapsDBDialog::takeFields(MapGenerator::DownloadMapSource& source) const
{
    source.name = ui->edtMapName->text().toUtf8().toStdString();
    source.url = ui->edtMapUrl->text().toUtf8().toStdString();
    source.userAgent = ui->edtUserAgent->text().toUtf8().toStdString();
    source.minZoom = ui->spinBoxZoomMin->value();
    source.maxZoom = ui->spinBoxZoomMax->value();
    const int index = ui->comboBoxImageFormat->currentIndex();
    // Only rows 1 and 2 are taken as they are. Row 2 gives "png", while -1 (nothing chosen) or 0
    // gives "auto".
    source.imageFormat = (index == 1 || index == 2) ? IMAGE_FORMATS[index] : IMAGE_FORMATS[0];
}

void EditOnlineMapsDBDialog::btnSaveChangesPressed()
{
    const int row = ui->listWidget->currentRow();
    if (!trackManager || row < 0 || row >= static_cast<int>(onlineMaps.size()))
        return;
    // The edit is made in place on the listed source, which the reload below replaces.
    MapGenerator::DownloadMapSource& source = *onlineMaps[static_cast<size_t>(row)];
    takeFields(source);
    if (!trackManager->updateOnlineMap(&source))
        showDatabaseError(tr("Error while saving the changes of the online map."));
    // The reload runs even after a failed save, so the list shows what the database really holds.
    // The same row is chosen again if it still exists.
    reloadOnlineMapsFromDB();
    if (row < ui->listWidget->count())
        ui->listWidget->setCurrentRow(row);
}

void EditOnlineMapsDBDialog::btnAddAsNewMapPressed()
{
    if (!trackManager)
        return;
    // A blank source with id -1, which the fields then overwrite.
    MapGenerator::DownloadMapSource source("", "", 0, 0, "", IMAGE_FORMATS[0], "", false, -1);
    takeFields(source);
    // A negative id means the insert failed; the list is still reloaded before returning.
    const int64_t id = trackManager->addOnlineMap(&source);
    if (id < 0)
        showDatabaseError(tr("Error while adding the online map."));
    reloadOnlineMapsFromDB();
    if (id < 0)
        return;
    // The new entry's row is found by its id, not assumed to be the last one.
    for (size_t i = 0; i < onlineMaps.size(); ++i) {
        if (onlineMaps[i]->id == id) {
            ui->listWidget->setCurrentRow(static_cast<int>(i));
            break;
        }
    }
}

void EditOnlineMapsDBDialog::listBoxRemoveSelected()
{
    const int row = ui->listWidget->currentRow();
    if (!trackManager || row < 0 || row >= static_cast<int>(onlineMaps.size()))
        return;
    if (!ModalDialogs::instance().question(this, tr("Question"),
                                           tr("Do you really want to delete the selected map entry?")))
        return;
    // After deleting by id no row is reselected, so the fields still show the removed map.
    if (!trackManager->removeOnlineMapFromDB(onlineMaps[static_cast<size_t>(row)]->id))
        showDatabaseError(tr("Error while deleting the online map."));
    reloadOnlineMapsFromDB();
}
