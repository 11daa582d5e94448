/*
 * Lets the user pick a render theme from those unpacked under the cache location, or unpack a new
 * theme archive there. The constructor wires the buttons and fills the list at once. reloadStyles
 * rebuilds the list together with stylePaths, so row i and path i stay paired. importZipFile
 * extracts an archive and then reloads, and OK or a double click records the current row's path
 * before accepting. The caller reads the chosen path after the dialog closes.
 */
#include "app/ImportStylesDialog.h"

#include "app/CGlobalSettings.h"
#include "app/ModalDialogs.h"
#include "trackreader/ZipArchiveExtractor.h"
#include "ui_ImportStylesDialog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

ImportStylesDialog::ImportStylesDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ImportStylesDialog>())
    , settings(CGlobalSettings::getInstance())
{
    ui->setupUi(this);

    connect(ui->btnCancel, &QPushButton::pressed, this, &QDialog::reject);
    connect(ui->btnImport, &QPushButton::pressed, this, &ImportStylesDialog::importZipFile);
    connect(ui->btnInfo, &QPushButton::pressed, this, &ImportStylesDialog::btnInfoPressed);
    connect(ui->btnOk, &QPushButton::pressed, this, &ImportStylesDialog::btnOkPressed);
    connect(ui->listWidget, &QListWidget::doubleClicked, this, &ImportStylesDialog::listBoxdoubleClicked);

    // Filled here so the list already shows the stored themes when the dialog first appears.
    reloadStyles();
}

ImportStylesDialog::~ImportStylesDialog() = default;

QString ImportStylesDialog::stylesDirectory()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::CacheLocation);
    // No cache location, or an empty first one, gives an empty result, which both callers treat as
    // no styles folder rather than building a path from "/styles/" alone.
    if (locations.isEmpty() || locations.first().isEmpty())
        return QString();
    return locations.first() + QStringLiteral("/styles/");
}

void ImportStylesDialog::reloadStyles()
{
    // Both are cleared together so list rows and stylePaths keep the same indices.
    stylePaths.clear();
    ui->listWidget->clear();

    const QString folder = stylesDirectory();
    qDebug() << "Styles folder" << folder;
    if (folder.isEmpty())
        return;

    // The listing keeps "." and "..": theme files directly in the styles folder (where
    // an archive laid out as the help asks puts them) and in the cache location above
    // it are listed too, each subfolder one level deep.
    const QFileInfoList entries = QDir(folder).entryInfoList();
    for (const QFileInfo& entry : entries) {
        qDebug() << "Examining" << entry.absoluteFilePath();
        if (!entry.isDir())
            continue;
        const QFileInfoList files = QDir(entry.absoluteFilePath()).entryInfoList();
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            qDebug() << "Examining" << path;
            // Only theme files are listed; folders and other files inside each subfolder, such as
            // symbols, are skipped.
            if (file.isFile() && path.toLower().endsWith(QStringLiteral("xml"))) {
                stylePaths.append(path);
                ui->listWidget->addItem(file.fileName());
            }
        }
    }
}

void ImportStylesDialog::importZipFile()
{
    // The archive's folder is not remembered: lastStyleDir names the theme that the
    // next start loads.
    const QString archive = ModalDialogs::instance().getOpenFileName(
        this, tr("Mapsforge XML"), settings->lastStyleDir, tr("Zip Mapsforge file (*.zip)"));
    if (archive.isEmpty())
        return;

    const QString folder = stylesDirectory();
    // An empty target would make the archive's entries land relative to "/".
    const bool unpacked = !folder.isEmpty()
        && ZipArchiveExtractor::extractArchiveToDirectory(QFile::encodeName(archive).toStdString(),
                                                          QFile::encodeName(folder).toStdString(), false);
    if (!unpacked) {
        ModalDialogs::instance().warning(
            this, tr("Error"), tr("Error while openen ZIP file containing the Mapsforge style sheet and icon files."));
        return;
    }
    // Reloading shows the newly unpacked themes; a failed extraction returns earlier and leaves
    // the list as it was.
    reloadStyles();
}

void ImportStylesDialog::btnOkPressed()
{
    if (!ui->listWidget->selectedItems().isEmpty()) {
        const int row = ui->listWidget->currentRow();
        // The range check keeps a row without a matching path from being read; OK still accepts
        // then, leaving selectedStyle as it was, possibly empty.
        if (row >= 0 && row < stylePaths.size())
            selectedStyle = stylePaths.at(row);
    }
    accept();
}

void ImportStylesDialog::listBoxdoubleClicked(const QModelIndex& /*index*/)
{
    btnOkPressed();
}

void ImportStylesDialog::btnInfoPressed()
{
    ModalDialogs::instance().information(
        this, tr("Information"),
        tr("To import a style sheet create a ZIP file containing the XML file and the symbols/patterns in a "
           "subdirectory. Do not include any other data in the file."));
}
