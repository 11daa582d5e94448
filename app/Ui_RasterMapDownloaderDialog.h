#pragma once

class QDialog;

// The raster map downloader's form: it has no widgets yet.
class Ui_RasterMapDownloaderDialog {
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
