// The route options dialog: its form, the directions address it composes (parts in
// order, avoid values, numbers with a full stop under a decimal-comma locale, keys that
// cannot add parameters), the options read from and written to the settings, and its
// buttons' signals.
#include "app/CGlobalSettings.h"
#include "app/RouteCreateDialog.h"
#include "app/support/GuiTestEnvironment.h"
#include "core/TrackPoint.h"
#include "ui_RouteCreateDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using AppTest::GuiTestEnvironment;

// Checks the route options dialog on its own: its form texts and limits, the directions address
// requestAddress builds from the form and the settings, the signal that carries that address, how
// options move between the form and the settings store, and its buttons. SetUp empties the store,
// restarts the settings singleton and sets a fixed service address and key, so expected addresses
// can be built from kBase, kFixed and kFlags. The expected strings give the order: base, "route"
// or "optimizedroute", the fixed query, the flags, then avoids, cycling factor, grade strategy and
// route type.
const QString kBase = QStringLiteral("http://127.0.0.1:9/directions/v2/");
// Holds the key exactly as SetUp stores it, so cases that change directionsAccessKey check the key
// part separately instead of using this constant.
const QString kFixed = QStringLiteral("?&ambiguities=ignore&inFormat=kvp&outFormat=json&key=Fmjtd%7Cluur2q");
// Flags that follow the key in every address, before any of the user's options.
const QString kFlags = QStringLiteral("&doReverseGeocode=false&narrativeType=none&manMaps=false&fullShape=true");

class RouteCreateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptying the store before the restart makes the singleton start from defaults, which the
        // "defaults" case and the settings-backed form depend on.
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::restartSettings();
        // The singleton pointer is kept so a test can change options before it builds a dialog.
        settings = CGlobalSettings::getInstance();
        // A trailing "/" in the setting gives no "//".
        settings->directionsServiceUrl = QStringLiteral("http://127.0.0.1:9/");
        settings->directionsAccessKey = QStringLiteral("Fmjtd%7Cluur2q");
    }
    // Emptying the store again stops options stored when a dialog closes from reaching the next
    // test.
    void TearDown() override { GuiTestEnvironment::clearSettingsStore(); }

    // Reads a value from the persistent QSettings store under the application's organisation and
    // application names, not from the singleton's fields, so a test can prove the dialog wrote it
    // to disk.
    static QVariant stored(const char* key)
    {
        QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                        QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
        return store.value(QLatin1String(key));
    }

    CGlobalSettings* settings = nullptr;
};

TEST_F(RouteCreateDialogTest, Form)
{
    RouteCreateDialog dialog;
    // form() exposes the generated form, so tests drive the widgets directly.
    const Ui_RouteCreateDialog& ui = *dialog.form();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create route"));
    EXPECT_EQ(dialog.size(), QSize(640, 418));
    // Not modal, so the window behind it stays usable while the dialog is open.
    EXPECT_FALSE(dialog.isModal());

    QStringList types, grades;
    for (int i = 0; i < ui.cboRouteType->count(); ++i)
        types << ui.cboRouteType->itemText(i);
    for (int i = 0; i < ui.cboRouteGrade->count(); ++i)
        grades << ui.cboRouteGrade->itemText(i);
    // The order matters because the combo index picks the route type: index 4 gives
    // routeType=multimodal and index 2 gives bicycle in the address cases.
    EXPECT_EQ(types, QStringList({"Fastest", "Shortest", "Bicycle", "Pedestrian", "Multimodal"}));
    // Index 6 gives FAVOR_ALL_HILLS and index 3 gives AVOID_ALL_HILLS in the address cases.
    EXPECT_EQ(grades, QStringList({"Default (ignore grades)", "Avoid uphill", "Avoid downhill", "Avoid all hills",
                                   "Favor uphill", "Favor downhill", "Favor all hills"}));
    EXPECT_DOUBLE_EQ(ui.spnCyclingFactor->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(ui.spnCyclingFactor->maximum(), 100.0);
    EXPECT_DOUBLE_EQ(ui.spnCyclingFactor->singleStep(), 0.5);
    EXPECT_EQ(ui.spnCyclingFactor->decimals(), 2);
    EXPECT_EQ(ui.buttonBox->standardButtons(), QDialogButtonBox::Close);
    EXPECT_EQ(ui.btnCalculate->text(), QStringLiteral("Calculate route"));
    EXPECT_EQ(ui.btnSetAnchorsPoints->text(), QStringLiteral("Set current track points as rout anchor points"));
    EXPECT_EQ(ui.cbxOptimizedRoute->text(), QStringLiteral("Optimized route (this can reorder the track points!)"));
}

TEST_F(RouteCreateDialogTest, AddressHoldsItsPartsInOrder)
{
    // Each case has a name for SCOPED_TRACE, a function that sets form widgets, and the whole
    // expected address.
    const struct {
        const char* name;
        std::function<void(Ui_RouteCreateDialog&)> choose;
        QString expected;
    } cases[] = {
        {"defaults", [](Ui_RouteCreateDialog&) {},
         kBase + "route" + kFixed + kFlags + "&cyclingRoadFactor=1&roadGradeStrategy=DEFAULT_STRATEGY&routeType=fastest"},
        {"two avoids in the form's order",
         [](Ui_RouteCreateDialog& ui) {
             // Ferry is checked before tolls, yet the address lists Toll Road first: avoids follow
             // the form's fixed order, not the order of the clicks.
             ui.cbxFerry->setChecked(true);
             ui.cbxTollRoads->setChecked(true);
         },
         kBase + "route" + kFixed + kFlags
             + "&avoids=Toll+Road&avoids=Ferry&cyclingRoadFactor=1&roadGradeStrategy=DEFAULT_STRATEGY"
               "&routeType=fastest"},
        {"everything",
         [](Ui_RouteCreateDialog& ui) {
             // The optimized route box changes the path from "route" to "optimizedroute"; the six
             // avoid boxes give six avoids entries in form order, with spaces written as "+".
             for (QCheckBox* box : {ui.cbxLimitedAccess, ui.cbxTollRoads, ui.cbxFerry, ui.cbxUnpaved,
                                    ui.cbxSeasonalClosure, ui.cbxCountryCrossing, ui.cbxOptimizedRoute})
                 box->setChecked(true);
             // The address must still show 2.5 with a full stop.
             ui.spnCyclingFactor->setValue(2.5); // a decimal comma in the tests' locale
             ui.cboRouteGrade->setCurrentIndex(6);
             ui.cboRouteType->setCurrentIndex(4);
         },
         kBase + "optimizedroute" + kFixed + kFlags
             + "&avoids=Limited+Access&avoids=Toll+Road&avoids=Ferry&avoids=Unpaved&avoids=Seasonal+Closure"
               "&avoids=Country+Crossing&cyclingRoadFactor=2.5&roadGradeStrategy=FAVOR_ALL_HILLS"
               "&routeType=multimodal"},
        {"each middle value",
         [](Ui_RouteCreateDialog& ui) {
             // The spin box minimum, written as 0.1 with no trailing zeros.
             ui.spnCyclingFactor->setValue(0.1);
             ui.cboRouteGrade->setCurrentIndex(3);
             ui.cboRouteType->setCurrentIndex(2);
         },
         kBase + "route" + kFixed + kFlags + "&cyclingRoadFactor=0.1&roadGradeStrategy=AVOID_ALL_HILLS&routeType=bicycle"},
        {"no choice in the combo boxes",
         [](Ui_RouteCreateDialog& ui) {
             // The maximum is written as "100", with no decimals.
             ui.spnCyclingFactor->setValue(100);
             // Index -1 means no selection; the address then falls back to DEFAULT_STRATEGY and
             // fastest, as for index 0.
             ui.cboRouteGrade->setCurrentIndex(-1);
             ui.cboRouteType->setCurrentIndex(-1);
         },
         kBase + "route" + kFixed + kFlags
             + "&cyclingRoadFactor=100&roadGradeStrategy=DEFAULT_STRATEGY&routeType=fastest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouteCreateDialog dialog;
        c.choose(*dialog.form());
        EXPECT_EQ(dialog.requestAddress(), c.expected);
        // The spy is made after requestAddress, so it counts only the emission from
        // startRouteCalculation.
        QSignalSpy calculations(&dialog, &RouteCreateDialog::route_startRouteCalculation);
        dialog.startRouteCalculation();
        ASSERT_EQ(calculations.size(), 1);
        // The signal's first argument is the same string requestAddress returns.
        EXPECT_EQ(calculations[0][0].toString(), c.expected);
    }
}

TEST_F(RouteCreateDialogTest, KeyCannotAddParametersOrEndTheAddress)
{
    // key is the raw setting; sent is what must appear between "&key=" and the next flag. "&",
    // "=", "#", "/", space and non-ASCII letters are percent-encoded (ü as its UTF-8 bytes
    // %C3%BC). An existing "%7C" is passed through unchanged, and an empty key leaves "&key="
    // followed directly by the flags.
    const struct {
        QString key;
        QString sent;
    } cases[] = {
        {"Fmjtd%7Cluur2q", "Fmjtd%7Cluur2q"},
        {"", ""},
        {"abc&routeType=x#y", "abc%26routeType%3Dx%23y"},
        {"with space/ü", "with%20space%2F%C3%BC"},
    };
    for (const auto& c : cases) {
        settings->directionsAccessKey = c.key;
        RouteCreateDialog dialog;
        const QString address = dialog.requestAddress();
        EXPECT_TRUE(address.contains("&key=" + c.sent + "&doReverseGeocode=false")) << address.toStdString();
        // Ending in routeType=fastest shows no injected parameter or fragment comes after the
        // route type.
        EXPECT_TRUE(address.endsWith("&routeType=fastest")) << address.toStdString();
    }
}

TEST_F(RouteCreateDialogTest, OptionsComeFromTheSettingsAndGoBackWhenItCloses)
{
    // Each value differs from its default, so the test can see the form load it from the settings.
    settings->routing_tollRoads = true;
    settings->routing_countryCrossing = true;
    settings->routing_optimizedRoute = true;
    settings->routing_cyclingFactor = 3.5f;
    // Index 3 is "Pedestrian" and grade index 2 is "Avoid downhill", as the checks below show.
    settings->routing_routeTypeIdx = 3;
    settings->routing_gradeIdx = 2;

    RouteCreateDialog dialog;
    Ui_RouteCreateDialog& ui = *dialog.form();
    EXPECT_FALSE(ui.cbxLimitedAccess->isChecked());
    EXPECT_TRUE(ui.cbxTollRoads->isChecked());
    EXPECT_FALSE(ui.cbxFerry->isChecked());
    EXPECT_TRUE(ui.cbxCountryCrossing->isChecked());
    EXPECT_TRUE(ui.cbxOptimizedRoute->isChecked());
    // 3.5 converts exactly from float to double, so a double comparison works.
    EXPECT_DOUBLE_EQ(ui.spnCyclingFactor->value(), 3.5);
    EXPECT_EQ(ui.cboRouteType->currentText(), QStringLiteral("Pedestrian"));
    EXPECT_EQ(ui.cboRouteGrade->currentText(), QStringLiteral("Avoid downhill"));

    // Showing first makes the hide caused by Close visible through isVisible.
    dialog.show();
    ui.cboRouteType->setCurrentIndex(1);
    ui.cbxTollRoads->setChecked(false);
    ui.cbxUnpaved->setChecked(true);
    ui.spnCyclingFactor->setValue(0.75);
    // The Close button ends in rejected(), which stores the options.
    ui.buttonBox->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing updates the singleton's fields, and the checks on stored() show it also writes them
    // to the store.
    EXPECT_EQ(settings->routing_routeTypeIdx, 1);
    EXPECT_FALSE(settings->routing_tollRoads);
    EXPECT_TRUE(settings->routing_unpaved);
    EXPECT_FLOAT_EQ(settings->routing_cyclingFactor, 0.75f);
    EXPECT_EQ(stored("routing_routeTypeIdx").toInt(), 1);
    // The grade was not touched, yet its index is still written.
    EXPECT_EQ(stored("routing_gradeIdx").toInt(), 2);
    EXPECT_FALSE(stored("routing_tollRoads").toBool());
    EXPECT_TRUE(stored("routing_unpaved").toBool());
    EXPECT_FLOAT_EQ(stored("routing_cyclingFactor").toFloat(), 0.75f);

    // Shown again, the dialog keeps the user's state, not what the settings hold now.
    settings->routing_routeTypeIdx = 4;
    // Showing again does not reload the settings: the route type stays 1, although the singleton
    // now holds 4.
    dialog.show();
    EXPECT_EQ(ui.cboRouteType->currentIndex(), 1);
    ui.cboRouteGrade->setCurrentIndex(5);
    // Escape also rejects the dialog, so the options are stored again: the new grade 5 and the
    // form's route type 1 overwrite the singleton's 4.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stored("routing_gradeIdx").toInt(), 5);
    EXPECT_EQ(stored("routing_routeTypeIdx").toInt(), 1);

    // Another dialog reads what was stored.
    RouteCreateDialog next;
    // A new dialog takes its form from what the earlier dialog stored.
    EXPECT_EQ(next.form()->cboRouteGrade->currentIndex(), 5);
    EXPECT_TRUE(next.form()->cbxUnpaved->isChecked());
}

TEST_F(RouteCreateDialogTest, ButtonsAskTheWindowAndTheDialogStaysOpen)
{
    RouteCreateDialog dialog;
    dialog.show();
    QSignalSpy calculations(&dialog, &RouteCreateDialog::route_startRouteCalculation);
    QSignalSpy resets(&dialog, &RouteCreateDialog::route_resetTrackPoints);
    QSignalSpy anchors(&dialog, &RouteCreateDialog::route_setCurrentPointsAsAnchorPoints);
    // Two clicks give two emissions; each click sends one signal.
    QTest::mouseClick(dialog.form()->btnCalculate, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->btnCalculate, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->btnReset, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->btnSetAnchorsPoints, Qt::LeftButton);
    EXPECT_EQ(calculations.size(), 2);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(anchors.size(), 1);
    // None of the three buttons closes the dialog.
    EXPECT_TRUE(dialog.isVisible());
    // Return in the dialog presses none of the three.
    QTest::keyClick(dialog.form()->spnCyclingFactor, Qt::Key_Return);
    EXPECT_EQ(calculations.size(), 2);
}

TEST_F(RouteCreateDialogTest, AnchorsAreTheGivenPointObjects)
{
    RouteCreateDialog dialog;
    // A new dialog holds no anchor points.
    EXPECT_TRUE(dialog.originalTrackPoints().empty());
    RouteCreateDialog::TrackPoints points = {
        std::make_shared<MapTrack::TrackPoint>(48.1, 11.5, 0.0f, 0, -1.0f, -1, 0.0f, -1),
        std::make_shared<MapTrack::TrackPoint>(48.2, 11.6, 0.0f, 0, -1.0f, -1, 0.0f, -1)};
    // The dialog keeps its own list of the shared pointers: removing one from the local vector
    // leaves the dialog with two, and element 0 is the very same object.
    dialog.setOriginalTrackPoints(points);
    points.pop_back();
    ASSERT_EQ(dialog.originalTrackPoints().size(), 2u);
    EXPECT_EQ(dialog.originalTrackPoints()[0], points[0]);
    // An empty list clears the stored anchors.
    dialog.setOriginalTrackPoints({});
    EXPECT_TRUE(dialog.originalTrackPoints().empty());
}

} // namespace
