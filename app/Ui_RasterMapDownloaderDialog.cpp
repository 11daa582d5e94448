/*
 * Gives the raster map downloader dialog its default object name, a 640 by 480 size and a
 * translated title; it creates no widgets.
 */
#include "app/Ui_RasterMapDownloaderDialog.h"

#include <QCoreApplication>
#include <QDialog>

void Ui_RasterMapDownloaderDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("RasterMapDownloaderDialog"));
    dialog->resize(640, 480);
    retranslateUi(dialog);
}

void Ui_RasterMapDownloaderDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("RasterMapDownloaderDialog", "Raster map downloader"));
}
