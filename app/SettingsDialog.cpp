#include "app/SettingsDialog.h"

#include "app/CGlobalSettings.h"
#include "app/ModalDialogs.h"
#include "core/MapSettings.h"
#include "mapview/FileSystemTileCache.h"
#include "ui_SettingsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QPalette>
#include <QPushButton>
#include <QVariant>

namespace {

// The property of a colour button that holds its colour.
const char* const kColorProperty = "tesselinColor";

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_SettingsDialog>())
    , settings(CGlobalSettings::getInstance())
{
    ui->setupUi(this);

    const MapCore::MapSettings* engine = CGlobalSettings::engineSettings();
    ui->cbxRememberPosition->setChecked(settings->rememberMapPosition);
    ui->cbxMetricUnits->setChecked(engine->useMetricUnits);
    ui->cbxUniformFont->setChecked(engine->USE_UNIFONT);
    ui->cbxClearCacheOnExit->setChecked(!engine->persistentMapCache);
    ui->cbxRememeberLoadedTracks->setChecked(settings->rememberLoadedTracks);
    ui->cbxCheckForUpdatesOnStart->setChecked(settings->checkForUpdatesOnStart);

    // The engine keeps the factor it started with; the one to show is the factor the
    // next start will use.
    const double storedFactor = settings->mapScaleFactor;
    ui->spnMapScaleFactor->setValue(storedFactor);
    // A factor beyond the box's limits is shown at the nearer one, and OK stores that.
    if (storedFactor >= ui->spnMapScaleFactor->minimum() && storedFactor <= ui->spnMapScaleFactor->maximum())
        shownScaleFactor = ui->spnMapScaleFactor->value();

    setButtonColor(settings->trackColor, ui->btnTrackColor);
    setButtonColor(settings->selectedTrackColor, ui->btnSelectedTrackColor);
    ui->spnTrackWidth->setValue(settings->trackWidth);

    connect(this, &QDialog::accepted, this, &SettingsDialog::handleAcceptInternal);
    connect(ui->btnClearMapCache, &QPushButton::pressed, this, &SettingsDialog::clearMapCache);
    connect(ui->btnTrackColor, &QPushButton::pressed, this, &SettingsDialog::btnChangeTrackColorPressed);
    connect(ui->btnSelectedTrackColor, &QPushButton::pressed, this,
            &SettingsDialog::btnChangeSelectedTrackColorPressed);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::setButtonColor(const QColor& colour, QPushButton* button)
{
    if (!button)
        return;
    button->setProperty(kColorProperty, colour);
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Button, QBrush(colour, Qt::SolidPattern));
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button->setPalette(palette);
    button->setAutoFillBackground(true);
}

QColor SettingsDialog::buttonColor(const QPushButton* button)
{
    return button ? button->property(kColorProperty).value<QColor>() : QColor();
}

void SettingsDialog::chooseColor(QPushButton* button, const QString& title)
{
    const QColor chosen = ModalDialogs::instance().getColor(
        Qt::black, this, title, QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    if (chosen.isValid())
        setButtonColor(chosen, button);
}

void SettingsDialog::btnChangeTrackColorPressed()
{
    chooseColor(ui->btnTrackColor, tr("Track color"));
}

void SettingsDialog::btnChangeSelectedTrackColorPressed()
{
    chooseColor(ui->btnSelectedTrackColor, tr("Selected track color"));
}

void SettingsDialog::clearMapCache()
{
    // Deleting cannot be undone and is not tied to OK, so it asks first.
    if (!ModalDialogs::instance().question(this, tr("Question"),
                                           tr("Do you want to delete all cached map tiles?")))
        return;
    // Only the caches' own tile files and indexes go; a cache folder that is no place to
    // delete in (the root, the home folder, a relative path) is left alone.
    MapGenerator::FileSystemTileCache::deleteAllCachedMaps(settings->cacheDir.toUtf8().toStdString());
}

void SettingsDialog::handleAcceptInternal()
{
    MapCore::MapSettings* engine = CGlobalSettings::engineSettings();
    settings->rememberMapPosition = ui->cbxRememberPosition->isChecked();
    engine->useMetricUnits = ui->cbxMetricUnits->isChecked();
    engine->USE_UNIFONT = ui->cbxUniformFont->isChecked();
    engine->persistentMapCache = !ui->cbxClearCacheOnExit->isChecked();
    // The running engine sized its tiles once; the new factor waits for the next start.
    if (ui->spnMapScaleFactor->value() != shownScaleFactor)
        settings->mapScaleFactor = static_cast<float>(ui->spnMapScaleFactor->value());
    settings->rememberLoadedTracks = ui->cbxRememeberLoadedTracks->isChecked();
    settings->checkForUpdatesOnStart = ui->cbxCheckForUpdatesOnStart->isChecked();
    settings->trackColor = buttonColor(ui->btnTrackColor);
    settings->selectedTrackColor = buttonColor(ui->btnSelectedTrackColor);
    settings->trackWidth = static_cast<float>(ui->spnTrackWidth->value());
    settings->saveSettings();
}
