#pragma once

#include <QDialog>

#include <memory>

class CustMapViewWidget;
class Ui_RasterMapDownloaderDialog;

// The raster map downloader window. It has no content yet; it keeps the map widget it
// will download the visible area of.
class RasterMapDownloaderDialog : public QDialog {
public:
    RasterMapDownloaderDialog(CustMapViewWidget* mapWidget, QWidget* parent = nullptr);
    ~RasterMapDownloaderDialog() override;

    CustMapViewWidget* mapWidget() const { return mapView; }

private:
    std::unique_ptr<Ui_RasterMapDownloaderDialog> ui;
    CustMapViewWidget* mapView; // not owned
};
