// The waypoint dialog: the fields as shown, what OK writes back (also in a locale that
// writes decimal commas) and what Cancel leaves alone.
#include "app/WaypointEditDialog.h"
#include "app/support/ScreenPicture.h"
#include "core/TrackWayPoint.h"
#include "ui_WaypointEditDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the waypoint most tests start from. Its coordinates carry eight decimals, so showing them
// and writing them back loses nothing. Only the name differs between tests.
MapTrack::TrackWayPoint waypoint(const std::string& name)
{
    return MapTrack::TrackWayPoint(46.43312345, 13.75012345, 1512.25f, 0, name, "Col below the summit", -1, true);
}

// Clicks the form's real OK button instead of calling accept(), so the test goes through whatever
// the button box is wired to, as a user's press would.
void pressOk(WaypointEditDialog& dialog)
{
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
}

TEST(WaypointEditDialog, FormAndShownFields)
{
    WaypointEditDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify waypoint"));
    EXPECT_EQ(dialog.size(), QSize(665, 238));

    MapTrack::TrackWayPoint point(48.1, -0.5, 512.5f, 0, "Šmarna gora", "Über", -1, true);
    dialog.setWaypoint(&point, false);
    const Ui_WaypointEditDialog& ui = *dialog.form();
    EXPECT_EQ(ui.edtName->text(), QStringLiteral("Šmarna gora"));
    EXPECT_EQ(ui.edtDescription->text(), QStringLiteral("Über"));
    // Latitude and longitude are shown with eight decimals and altitude with six, so 48.1 appears
    // as 48.10000000 and 512.5 as 512.500000.
    EXPECT_EQ(ui.edtLat->text(), QStringLiteral("48.10000000"));
    EXPECT_EQ(ui.edtLng->text(), QStringLiteral("-0.50000000"));
    EXPECT_EQ(ui.edtAltitude->text(), QStringLiteral("512.500000"));
}

TEST(WaypointEditDialog, NewWaypointsWithoutANameAreNamedAtOnce)
{
    MapTrack::TrackWayPoint fresh = waypoint("");
    WaypointEditDialog dialog;
    // With the second argument true, an empty name is replaced by the default at once, both in the
    // waypoint itself and in the field. Even Cancel therefore cannot take it back.
    dialog.setWaypoint(&fresh, true);
    EXPECT_EQ(fresh.name, "Waypoint");
    EXPECT_EQ(dialog.form()->edtName->text(), QStringLiteral("Waypoint"));
    dialog.reject();
    EXPECT_EQ(fresh.name, "Waypoint") << "cancel keeps the default name";

    MapTrack::TrackWayPoint existing = waypoint("");
    WaypointEditDialog other;
    // With false, an empty name stays empty. In the case below, true leaves an existing name
    // alone.
    other.setWaypoint(&existing, false);
    EXPECT_TRUE(other.form()->edtName->text().isEmpty());
    EXPECT_TRUE(existing.name.empty());

    MapTrack::TrackWayPoint named = waypoint("Hut");
    WaypointEditDialog third;
    third.setWaypoint(&named, true);
    EXPECT_EQ(named.name, "Hut");
}

TEST(WaypointEditDialog, OkWithoutAChangeMovesNothing)
{
    // The test program runs in a decimal-comma locale.
    MapTrack::TrackWayPoint point = waypoint("Col");
    const MapTrack::TrackWayPoint before = point;
    WaypointEditDialog dialog;
    dialog.setWaypoint(&point, false);
    // Without edits, OK parses the shown texts back. The shown digits match the stored ones and
    // the texts use a dot despite the comma locale, so nothing moves.
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(point.latitude, before.latitude);
    EXPECT_DOUBLE_EQ(point.longitude, before.longitude);
    EXPECT_FLOAT_EQ(point.altitude, before.altitude);
    EXPECT_EQ(point.name, before.name);
    EXPECT_EQ(point.description, before.description);

    // More digits than shown: the position moves by less than the last one shown.
    MapTrack::TrackWayPoint precise(46.123456789012, 13.987654321098, 0.0f, 0, "P", "", -1, true);
    WaypointEditDialog second;
    second.setWaypoint(&precise, false);
    pressOk(second);
    // The field holds eight decimals, so 46.123456789012 is shown as 46.12345679 and written back
    // about 1e-9 higher, which is within the 1e-8 tolerance.
    EXPECT_NEAR(precise.latitude, 46.123456789012, 1e-8);
    EXPECT_NEAR(precise.longitude, 13.987654321098, 1e-8);
}

TEST(WaypointEditDialog, OkWritesTheTextsBackAndNonNumbersGiveZero)
{
    struct Case {
        const char* latitude;
        const char* altitude;
        double expectedLat;
        float expectedAltitude;
    };
    // Plain numbers are taken as written, even 95, which lies beyond the latitude range.
    // Surrounding spaces are ignored and words give zero. Decimal commas also give zero, so
    // parsing does not follow the comma locale.
    for (const Case& c : {Case{"95", "12.5", 95.0, 12.5f}, Case{"north", "high", 0.0, 0.0f},
                          Case{" -33.25 ", "-10", -33.25, -10.0f}, Case{"46,5", "1,5", 0.0, 0.0f}}) {
        MapTrack::TrackWayPoint point = waypoint("Col");
        WaypointEditDialog dialog;
        dialog.setWaypoint(&point, false);
        // A character outside Latin-1 in the name must survive the write-back unchanged.
        dialog.form()->edtName->setText(QStringLiteral("Sedlo ✓"));
        dialog.form()->edtDescription->setText(QStringLiteral("new"));
        dialog.form()->edtLat->setText(QLatin1String(c.latitude));
        dialog.form()->edtAltitude->setText(QLatin1String(c.altitude));
        pressOk(dialog);
        EXPECT_DOUBLE_EQ(point.latitude, c.expectedLat) << c.latitude;
        EXPECT_FLOAT_EQ(point.altitude, c.expectedAltitude) << c.altitude;
        // Longitude is not edited, so OK writes back its shown text, which equals the stored
        // value.
        EXPECT_DOUBLE_EQ(point.longitude, 13.75012345);
        EXPECT_EQ(point.name, "Sedlo ✓");
        EXPECT_EQ(point.description, "new");
    }
}

TEST(WaypointEditDialog, CancelLeavesTheWaypointAsItWas)
{
    MapTrack::TrackWayPoint point = waypoint("Col");
    WaypointEditDialog dialog;
    dialog.setWaypoint(&point, false);
    dialog.form()->edtName->setText(QStringLiteral("Other"));
    dialog.form()->edtLat->setText(QStringLiteral("1"));
    // Two fields have been edited before Cancel. The result is Rejected, and neither the name nor
    // the latitude reaches the waypoint.
    dialog.form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(point.name, "Col");
    EXPECT_DOUBLE_EQ(point.latitude, 46.43312345);
}

// A picture for a person to look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST(WaypointEditDialog, Screenshot)
{
    // missing() returns a reason when no picture can be taken and an empty string otherwise; with
    // a reason the test skips instead of failing.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    MapTrack::TrackWayPoint point = waypoint("Col");
    WaypointEditDialog dialog;
    dialog.setWaypoint(&point, false);
    EXPECT_TRUE(AppTest::ScreenPicture::showAndSave(&dialog, "waypoint_edit_dialog.png"));
}

} // namespace
