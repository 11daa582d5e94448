/*
 * Shows one waypoint's fields and, when the user presses OK, writes them back into that same
 * waypoint. setWaypoint fills the fields before the dialog runs. handleAcceptInternal, tied to
 * accepted, copies every field back and then accepts, while Cancel only rejects.
 */
#include "app/WaypointEditDialog.h"

#include "core/TrackWayPoint.h"
#include "ui_WaypointEditDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>

namespace {

// Numbers are written and read with a full stop whatever the user's locale, so that
// what the dialog shows reads back as the same value.
double numberOrZero(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are dropped first; empty or unreadable text such as "abc" yields 0.0, so
    // clearing the latitude field stores latitude 0.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

WaypointEditDialog::WaypointEditDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_WaypointEditDialog>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &WaypointEditDialog::handleAcceptInternal);
}

WaypointEditDialog::~WaypointEditDialog() = default;

void WaypointEditDialog::setWaypoint(MapTrack::TrackWayPoint* edited, bool isNew)
{
    waypoint = edited;
    // With no waypoint the fields keep whatever they held, and OK later only closes the dialog.
    if (!waypoint)
        return;
    if (isNew && waypoint->name.empty())
        waypoint->name = tr("Waypoint").toStdString();
    ui->edtName->setText(QString::fromStdString(waypoint->name));
    ui->edtDescription->setText(QString::fromStdString(waypoint->description));
    ui->edtLat->setText(QString::asprintf("%0.8f", waypoint->latitude));
    ui->edtLng->setText(QString::asprintf("%0.8f", waypoint->longitude));
    // %f writes six decimals, so an altitude of 350.5 shows as 350.500000, while the position
    // fields get eight.
    ui->edtAltitude->setText(QString::asprintf("%f", double(waypoint->altitude)));
}

void WaypointEditDialog::handleAcceptInternal()
{
    if (waypoint) {
        waypoint->description = ui->edtDescription->text().toStdString();
        waypoint->name = ui->edtName->text().toStdString();
        waypoint->latitude = numberOrZero(ui->edtLat->text());
        waypoint->longitude = numberOrZero(ui->edtLng->text());
        // The parsed value is narrowed to float, so digits beyond float precision are lost.
        waypoint->altitude = static_cast<float>(numberOrZero(ui->edtAltitude->text()));
    }
    accept();
}
