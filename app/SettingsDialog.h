#pragma once

#include <QColor>
#include <QDialog>

#include <limits>
#include <memory>

class CGlobalSettings;
class QPushButton;
class Ui_SettingsDialog;

// The program's options: remembering position and tracks, units, the tile cache, the
// uniform font, the update check, the map scale factor and the look of drawn tracks.
// Nothing is written before OK, except emptying the tile cache, which its own button
// does at once (after asking).
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Shows the colour on the button, which holds it (alpha included) until OK.
    static void setButtonColor(const QColor& colour, QPushButton* button);
    // The colour a button holds.
    static QColor buttonColor(const QPushButton* button);

public slots:
    void handleAcceptInternal();
    void clearMapCache();
    void btnChangeTrackColorPressed();
    void btnChangeSelectedTrackColorPressed();

private:
    void chooseColor(QPushButton* button, const QString& title);

    std::unique_ptr<Ui_SettingsDialog> ui;
    CGlobalSettings* settings; // not owned
    // The scale factor as shown when the dialog opened: OK leaves the stored factor
    // alone unless the user changed it, so a factor the spin box cannot show exactly
    // does not drift. Not a number when the stored factor lay beyond the box's limits.
    double shownScaleFactor = std::numeric_limits<double>::quiet_NaN();
};
