/*
 * Shows the routing options saved in the settings and writes them back whenever the dialog closes,
 * by OK or by Cancel. It turns the options now shown into a directions request address and emits
 * that address when Calculate is pressed. Combo box indices are stored as plain numbers and mapped
 * to request words through two fixed tables, whose order must match the items of the form's combo
 * boxes. The anchor points are only held here for the main window. The reset and anchor buttons
 * are forwarded as signals with no work of their own.
 */
#include "app/RouteCreateDialog.h"

#include "app/CGlobalSettings.h"
#include "core/TrackPoint.h"
#include "ui_RouteCreateDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Index i of the route type box asks for ROUTE_TYPES[i]; for example, index 2 sends
// routeType=bicycle.
const char* const ROUTE_TYPES[] = {"fastest", "shortest", "bicycle", "pedestrian", "multimodal"};
// The grade box follows the same rule: index 3 sends roadGradeStrategy=AVOID_ALL_HILLS.
const char* const GRADE_STRATEGIES[] = {"DEFAULT_STRATEGY", "AVOID_UP_HILL",  "AVOID_DOWN_HILL", "AVOID_ALL_HILLS",
                                        "FAVOR_UP_HILL",    "FAVOR_DOWN_HILL", "FAVOR_ALL_HILLS"};

// An index the combo box does not have (a hand-edited setting) asks for the first value.
template <size_t N>
QLatin1String valueAt(const char* const (&values)[N], int index)
{
    // Example: GRADE_STRATEGIES has 7 entries, so index 7 or -1 gives DEFAULT_STRATEGY instead of
    // reading past the table.
    return QLatin1String(index >= 0 && index < static_cast<int>(N) ? values[index] : values[0]);
}

} // namespace

RouteCreateDialog::RouteCreateDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_RouteCreateDialog>())
    , settings(CGlobalSettings::getInstance())
{
    ui->setupUi(this);

    ui->cboRouteGrade->setCurrentIndex(settings->routing_gradeIdx);
    ui->cboRouteType->setCurrentIndex(settings->routing_routeTypeIdx);
    ui->spnCyclingFactor->setValue(settings->routing_cyclingFactor);
    ui->cbxLimitedAccess->setChecked(settings->routing_limitedAccess);
    ui->cbxTollRoads->setChecked(settings->routing_tollRoads);
    ui->cbxFerry->setChecked(settings->routing_ferry);
    ui->cbxUnpaved->setChecked(settings->routing_unpaved);
    ui->cbxSeasonalClosure->setChecked(settings->routing_seasonalClosure);
    ui->cbxCountryCrossing->setChecked(settings->routing_countryCrossing);
    ui->cbxOptimizedRoute->setChecked(settings->routing_optimizedRoute);

    // Both closing paths save, so options changed and then cancelled are still kept.
    connect(this, &QDialog::accepted, this, &RouteCreateDialog::saveSetting);
    connect(this, &QDialog::rejected, this, &RouteCreateDialog::saveSetting);
    connect(ui->btnCalculate, &QPushButton::pressed, this, &RouteCreateDialog::startRouteCalculation);
    connect(ui->btnReset, &QPushButton::pressed, this, &RouteCreateDialog::route_resetTrackPoints);
    connect(ui->btnSetAnchorsPoints, &QPushButton::pressed, this,
            &RouteCreateDialog::route_setCurrentPointsAsAnchorPoints);
}

RouteCreateDialog::~RouteCreateDialog() = default;

void RouteCreateDialog::setOriginalTrackPoints(const TrackPoints& points)
{
    // Replaces the previous anchors; the vector copies the shared pointers, so the points
    // themselves are the track's.
    anchorPoints = points;
}

void RouteCreateDialog::saveSetting()
{
    // Whatever index the box reports is stored; requestAddress and valueAt cope with one outside
    // the tables.
    settings->routing_gradeIdx = ui->cboRouteGrade->currentIndex();
    settings->routing_routeTypeIdx = ui->cboRouteType->currentIndex();
    // Narrowed to float for the settings, so a spin box value can come back slightly different on
    // the next opening.
    settings->routing_cyclingFactor = static_cast<float>(ui->spnCyclingFactor->value());
    settings->routing_limitedAccess = ui->cbxLimitedAccess->isChecked();
    settings->routing_tollRoads = ui->cbxTollRoads->isChecked();
    settings->routing_ferry = ui->cbxFerry->isChecked();
    settings->routing_unpaved = ui->cbxUnpaved->isChecked();
    settings->routing_seasonalClosure = ui->cbxSeasonalClosure->isChecked();
    settings->routing_countryCrossing = ui->cbxCountryCrossing->isChecked();
    settings->routing_optimizedRoute = ui->cbxOptimizedRoute->isChecked();
    settings->saveSettings();
}

QString RouteCreateDialog::requestAddress() const
{
    QString address = CGlobalSettings::serviceUrl(settings->directionsServiceUrl, QStringLiteral("/directions/v2/"));
    // The checkbox picks the endpoint, and the query string starts right after it.
    address += ui->cbxOptimizedRoute->isChecked() ? QLatin1String("optimizedroute") : QLatin1String("route");
    address += QLatin1String("?&ambiguities=ignore&inFormat=kvp&outFormat=json");
    // The key is stored percent-encoded; whatever else it holds is encoded too, so that
    // a stray "&" or "#" in the setting cannot add parameters or cut the address short.
    address += QLatin1String("&key=")
        + QString::fromLatin1(QUrl::toPercentEncoding(settings->directionsAccessKey, QByteArrayLiteral("%")));
    address += QLatin1String("&doReverseGeocode=false&narrativeType=none&manMaps=false&fullShape=true");

    // Each ticked box adds its own avoids parameter; the '+' in the values is the query encoding
    // of a space.
    const struct {
        const QCheckBox* box;
        const char* value;
    } avoids[] = {
        {ui->cbxLimitedAccess, "Limited+Access"},   {ui->cbxTollRoads, "Toll+Road"},
        {ui->cbxFerry, "Ferry"},                    {ui->cbxUnpaved, "Unpaved"},
        {ui->cbxSeasonalClosure, "Seasonal+Closure"}, {ui->cbxCountryCrossing, "Country+Crossing"},
    };
    for (const auto& avoid : avoids) {
        if (avoid.box->isChecked()) {
            // Example: ticking Ferry and Unpaved appends &avoids=Ferry&avoids=Unpaved, in table
            // order whatever order they were ticked in.
            address += QLatin1String("&avoids=") + QLatin1String(avoid.value);
        }
    }

    // 'g' ignores the user's locale: a decimal comma would not be a number to the service.
    address += QLatin1String("&cyclingRoadFactor=") + QString::number(ui->spnCyclingFactor->value(), 'g', 6);
    // Both combo indices go through valueAt, so an index outside a table sends that table's first
    // word.
    address += QLatin1String("&roadGradeStrategy=") + valueAt(GRADE_STRATEGIES, ui->cboRouteGrade->currentIndex());
    address += QLatin1String("&routeType=") + valueAt(ROUTE_TYPES, ui->cboRouteType->currentIndex());
    return address;
}

void RouteCreateDialog::startRouteCalculation()
{
    // The address is built from the widgets at press time, so options changed since opening are
    // used even before closing saves them.
    emit route_startRouteCalculation(requestAddress());
}
