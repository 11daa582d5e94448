#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class CGlobalSettings;
class QModelIndex;
class Ui_ImportStylesDialog;

// Lists the render themes kept in the styles folder below the program's cache location
// and unpacks theme ZIP archives (a theme file with its symbol folders) into it. OK
// records the chosen theme's path.
class ImportStylesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportStylesDialog(QWidget* parent = nullptr);
    ~ImportStylesDialog() override;

    // The folder the themes are kept in, ending with "/"; empty when the platform
    // names no cache location.
    static QString stylesDirectory();

    // Full path of the theme chosen with OK; empty until then.
    QString selectedStylePath() const { return selectedStyle; }

public slots:
    void reloadStyles();
    void importZipFile();
    void btnOkPressed();
    void btnInfoPressed();
    void listBoxdoubleClicked(const QModelIndex& index);

private:
    std::unique_ptr<Ui_ImportStylesDialog> ui;
    CGlobalSettings* settings; // not owned
    // Entry i is the theme file of list row i.
    QStringList stylePaths;
    QString selectedStyle;
};
