/*
 * Fills a list with the renderer's built-in download sources followed by the user's saved URL
 * templates, and copies the address behind a chosen row into the URL field. Rows map to sources by
 * position: rows below the built-in count index the renderer's sources, and later rows index
 * settings->onlineMaps. Adding or deleting a template saves the settings at once and rebuilds the
 * list. OK (or a double-click) checks the URL before writing it and the user agent to the
 * settings.
 */
#include "app/OpenOnlineMapDialog.h"

#include "app/CGlobalSettings.h"
#include "app/ModalDialogs.h"
#include "app/TracksListWidget.h"
#include "core/DownloadMapSource.h"
#include "core/Tile.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/QHttpDownloader.h"
#include "ui_OpenOnlineMapDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

// Asked afresh on every call, so row numbers only line up if the renderer gives the same sources
// in the same order each time.
std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> builtInSources()
{
    std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> sources;
    MapGenerator::DownloadMapRenderer::getAvailableDownloadSources(sources);
    return sources;
}

} // namespace

OpenOnlineMapDialog::OpenOnlineMapDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_OpenOnlineMapDialog>())
    , settings(CGlobalSettings::getInstance())
{
    ui->setupUi(this);
    ui->edtMapUrl->setText(settings->lastOnlineMapUrl);
    ui->edtUserAgent->setText(settings->onlineMapUserAgent);
    // reloadMapList leaves no row current, so the URL field keeps the remembered template.
    reloadMapList();
    // The list would make its first row current when it gets the focus on opening,
    // replacing the last chosen template before the user chose anything.
    ui->edtMapUrl->setFocus();

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &OpenOnlineMapDialog::acceptedPressed);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->listWidget, &QListWidget::doubleClicked, this, &OpenOnlineMapDialog::listBoxDoubleClicked);
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, &OpenOnlineMapDialog::listBoxRowChanged);
    connect(ui->listWidget, &TracksListWidget::sig_removeSelectedItem, this,
            &OpenOnlineMapDialog::listBoxRemoveSelected);
    connect(ui->btnAddMapToList, &QPushButton::pressed, this, &OpenOnlineMapDialog::btnAddMapToListPressed);
}

OpenOnlineMapDialog::~OpenOnlineMapDialog() = default;

void OpenOnlineMapDialog::reloadMapList()
{
    // Rebuilding must not copy a row into the URL field on the way.
    const QSignalBlocker blocker(ui->listWidget);
    ui->listWidget->clear();
    for (const auto& source : builtInSources())
        ui->listWidget->addItem(QString::fromStdString(source->name));
    ui->listWidget->addItems(settings->onlineMaps);
    // With no current row, the first click on any row, the top one included, emits
    // currentRowChanged and fills the URL field.
    ui->listWidget->setCurrentRow(-1);
}

void OpenOnlineMapDialog::listBoxRowChanged(int row)
{
    // -1 means no current row; the URL field is left as it is.
    if (row < 0)
        return;
    const auto sources = builtInSources();
    const auto builtIn = static_cast<int>(sources.size());
    // Example: with 3 built-in sources, row 2 is the last built-in one and row 4 is onlineMaps[1];
    // a row past both ranges changes nothing.
    if (row < builtIn)
        ui->edtMapUrl->setText(QString::fromStdString(sources[static_cast<size_t>(row)]->url));
    else if (row - builtIn < settings->onlineMaps.size())
        ui->edtMapUrl->setText(settings->onlineMaps.at(row - builtIn));
}

void OpenOnlineMapDialog::listBoxDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The URL field is set first so that acceptedPressed checks the double-clicked entry; if the
    // check fails, the dialog stays open showing it.
    listBoxRowChanged(index.row());
    acceptedPressed();
}

void OpenOnlineMapDialog::btnAddMapToListPressed()
{
    settings->onlineMaps.append(ui->edtMapUrl->text());
    settings->onlineMaps.sort(Qt::CaseSensitive);
    // Saved at once and not tied to OK, so Cancel does not undo the addition.
    settings->saveSettings();
    reloadMapList();
}

void OpenOnlineMapDialog::listBoxRemoveSelected()
{
    const int builtIn = static_cast<int>(builtInSources().size());
    const int row = ui->listWidget->currentRow();
    // Built-in rows cannot be deleted; -1 (no current row) is below any count and returns here
    // too.
    if (row < builtIn)
        return;
    if (!ModalDialogs::instance().question(this, tr("Question"),
                                           tr("Do you really want to delete the selected map entry?")))
        return;
    const int entry = row - builtIn;
    if (entry < settings->onlineMaps.size())
        settings->onlineMaps.removeAt(entry);
    settings->saveSettings();
    reloadMapList();
}

void OpenOnlineMapDialog::acceptedPressed()
{
    // Checked as the first tile's address, the one that would actually be asked for.
    const std::string firstTile =
        MapGenerator::DownloadMapRenderer::buildTileUrl(ui->edtMapUrl->text().toStdString(), MapCore::Tile(0, 0, 0));
    // The URL field and user agent reach the settings only after this check passes. They stay in
    // memory: unlike the list edits, nothing here calls saveSettings.
    if (!QHttpDownloader::isFetchableUrl(QUrl(QString::fromStdString(firstTile), QUrl::TolerantMode))) {
        ModalDialogs::instance().warning(this, tr("Error"),
                                         tr("The map URL is no web address of a tile server: it must begin with "
                                            "http:// or https:// and the server's name, as in "
                                            "http://tile.openstreetmap.org/%z/%x/%y.png."));
        return;
    }
    settings->onlineMapUserAgent = ui->edtUserAgent->text();
    settings->lastOnlineMapUrl = ui->edtMapUrl->text();
    accept();
}
