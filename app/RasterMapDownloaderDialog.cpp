/*
 * Builds the generated form and keeps the map widget pointer it was given, without owning it or
 * using it here.
 */
#include "app/RasterMapDownloaderDialog.h"

#include "ui_RasterMapDownloaderDialog.h"

RasterMapDownloaderDialog::RasterMapDownloaderDialog(CustMapViewWidget* mapWidget, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_RasterMapDownloaderDialog>())
    , mapView(mapWidget)
{
    ui->setupUi(this);
}

RasterMapDownloaderDialog::~RasterMapDownloaderDialog() = default;
