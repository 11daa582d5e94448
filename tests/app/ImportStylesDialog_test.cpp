// The style import: themes listed from the styles folder below this process's own cache
// location, archives unpacked into it, hostile archives refused without a file written
// outside it.
//
// Run under a virtual X server, the screenshot test also grabs the real windows and the
// help and error boxes:
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb
//       <build>/tests/app/test_app --gtest_filter='*Screenshots*'
#include "app/CGlobalSettings.h"
#include "app/ImportStylesDialog.h"
#include "app/ModalDialogs.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using TestSupport::ZipFixtureWriter;

// Compared word for word with the text of the error box for every failed import.
const char* const kErrorText = "Error while openen ZIP file containing the Mapsforge style sheet and icon files.";
// The smallest theme file, written by default by writeFile.
const char* const kThemeXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rendertheme version=\"1\"/>\n";

// Parent folders are created first; an ASSERT in this void helper only leaves the helper, and the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& data = kThemeXml)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file compares equal to an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path below root, links not followed, leaving out the folder `except`.
std::set<QString> treeBelow(const QString& root, const QString& except)
{
    std::set<QString> paths;
    // Hidden and system entries are included so dot files and links are counted; links are listed
    // themselves and are not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        // A slash is appended before comparing, so with except ending in "/" both the folder
        // itself and everything below it are left out; an empty except leaves out nothing.
        if (!except.isEmpty() && (path + "/").startsWith(except))
            continue;
        paths.insert(path);
    }
    return paths;
}

// The settings store is cleared and reloaded for each test, so values such as lastStyleDir start
// from their defaults.
class ImportStylesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::restartSettings();
        settings = CGlobalSettings::getInstance();
        styles = ImportStylesDialog::stylesDirectory();
        ASSERT_FALSE(styles.isEmpty());
        // Since styles ends with a slash, ".../styles/" + "/.." cleans to the folder that holds
        // styles.
        cacheLocation = QDir::cleanPath(styles + "/..");
        // Each test starts from an empty cache location.
        QDir(cacheLocation).removeRecursively();
        // The archives live under the temporary root but outside the cache location, so they never
        // show up in the list.
        archives = GuiTestEnvironment::temporaryRoot() + "/archives";
        QDir(archives).removeRecursively();
        QDir().mkpath(archives);
    }

    std::unique_ptr<ImportStylesDialog> makeDialog()
    {
        // The widgets are found by object name and stay null when the form lacks one; each call
        // points these fields at the newest dialog.
        auto dialog = std::make_unique<ImportStylesDialog>();
        list = dialog->findChild<QListWidget*>("listWidget");
        btnImport = dialog->findChild<QPushButton*>("btnImport");
        btnInfo = dialog->findChild<QPushButton*>("btnInfo");
        btnCancel = dialog->findChild<QPushButton*>("btnCancel");
        btnOk = dialog->findChild<QPushButton*>("btnOk");
        return dialog;
    }

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Imports the archive through the button, the file dialog answering with its path.
    void importThroughButton(const QString& archive)
    {
        // An empty path in the answer stands for a file dialog closed without a choice.
        dialogs().fileAnswers.push_back(QStringList{archive});
        QTest::mouseClick(btnImport, Qt::LeftButton);
    }

    std::vector<FakeModalDialogs::Interaction> messageBoxes() const
    {
        return GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    }

    FakeModalDialogs& dialogs() { return GuiTestEnvironment::dialogs(); }

    CGlobalSettings* settings = nullptr;
    QString styles;        // ends with "/"
    QString cacheLocation; // the folder above it
    // The folder the test archives are written to.
    QString archives;
    QListWidget* list = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnInfo = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;
};

TEST_F(ImportStylesDialogTest, StylesFolderLiesBelowThisProcessCacheHome)
{
    // The test environment points XDG_CACHE_HOME below its temporary root, so no test touches the
    // real cache of the user running it.
    const QString cacheHome = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")));
    ASSERT_TRUE(cacheHome.startsWith(GuiTestEnvironment::temporaryRoot()));
    // The styles folder is the first cache location plus "/styles/", with the trailing slash.
    EXPECT_EQ(styles, QStandardPaths::standardLocations(QStandardPaths::CacheLocation).first() + "/styles/");
    EXPECT_TRUE(styles.startsWith(cacheHome + "/")) << styles.toStdString();
}

TEST_F(ImportStylesDialogTest, FormButtonsAndEmptyListWithoutFolder)
{
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mapsforge Styles"));
    // The size set by the form.
    EXPECT_EQ(dialog->size(), QSize(773, 516));
    ASSERT_TRUE(list && btnImport && btnInfo && btnCancel && btnOk);
    EXPECT_EQ(btnImport->text(), QStringLiteral("Import style from file"));
    EXPECT_EQ(btnInfo->text(), QStringLiteral("Help"));
    EXPECT_EQ(btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(btnOk->text(), QStringLiteral("Ok"));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->count(), 0) << "the styles folder does not exist yet";
    EXPECT_FALSE(QFileInfo::exists(styles)) << "listing creates nothing";

    // The help box goes through the fake dialogs, so it is recorded and never shown.
    QTest::mouseClick(btnInfo, Qt::LeftButton);
    const auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Information"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes[0].text, QStringLiteral("To import a style sheet create a ZIP file containing the XML file and "
                                            "the symbols/patterns in a subdirectory. Do not include any other data "
                                            "in the file."));

    dialog->show();
    // Geometry is read only once the window is exposed and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The list above a bottom row: import and help on the left, a gap, cancel and OK.
    EXPECT_LT(list->geometry().bottom(), btnOk->geometry().top());
    EXPECT_EQ(btnImport->geometry().top(), btnOk->geometry().top());
    EXPECT_LT(btnImport->geometry().right(), btnInfo->geometry().left());
    // The added 100 requires a gap wider than 100 pixels between Help and Cancel.
    EXPECT_LT(btnInfo->geometry().right() + 100, btnCancel->geometry().left());
    EXPECT_LT(btnCancel->geometry().right(), btnOk->geometry().left());

    // Cancel must reject, hide the dialog and leave the chosen path empty.
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    QTest::mouseClick(btnCancel, Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->selectedStylePath().isEmpty());
}

TEST_F(ImportStylesDialogTest, ListsThemeFilesOneFolderLevelDeepInNameOrder)
{
    writeFile(styles + "alpha.xml");
    // The upper-case extension is still listed, and Beta sorts after alpha, so name order ignores
    // case.
    writeFile(styles + "Beta.XML");
    // Left out: notes.txt is not XML, deep.xml lies two levels down, .dotted.xml and the .hidden
    // folder are hidden, and folder.xml is a folder.
    writeFile(styles + "notes.txt");
    writeFile(cacheLocation + "/parent.xml");
    writeFile(styles + "themes/Gamma.XML");
    writeFile(styles + "themes/symbols/deep.xml");
    writeFile(styles + "themes/.dotted.xml");
    writeFile(styles + "themes/icon.png", "png");
    // A folder named like a theme file must not be listed.
    ASSERT_TRUE(QDir().mkpath(styles + "themes/folder.xml"));
    writeFile(styles + "aardvark/z.xml");
    writeFile(styles + ".hidden/h.xml");

    auto dialog = makeDialog();
    // The folder's own files, the cache location's, then each subfolder's.
    const QStringList expectedRows{"alpha.xml", "Beta.XML", "parent.xml", "z.xml", "Gamma.XML"};
    const QStringList expectedPaths{styles + "alpha.xml", styles + "Beta.XML", cacheLocation + "/parent.xml",
                                    styles + "aardvark/z.xml", styles + "themes/Gamma.XML"};
    ASSERT_EQ(rows(), expectedRows);

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The same dialog is accepted once per row; the chosen path follows the current row each time.
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        dialog->btnOkPressed();
        EXPECT_EQ(dialog->selectedStylePath(), expectedPaths.at(row)) << "row " << row;
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }

    // A theme added later shows after a reload, which starts the list afresh.
    writeFile(styles + "themes/Another.xml");
    // The reload empties the list first, else the old rows would appear twice; Another.xml sorts
    // before Gamma.XML within themes.
    dialog->reloadStyles();
    EXPECT_EQ(rows(), QStringList({"alpha.xml", "Beta.XML", "parent.xml", "z.xml", "Another.xml", "Gamma.XML"}));
}

TEST_F(ImportStylesDialogTest, OkAndDoubleClickChooseTheSelectedTheme)
{
    writeFile(styles + "one.xml");
    writeFile(styles + "two.xml");

    {
        // OK without a selection accepts and chooses nothing.
        auto dialog = makeDialog();
        dialog->show();
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QTest::mouseClick(btnOk, Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_TRUE(dialog->selectedStylePath().isEmpty());
    }
    {
        auto dialog = makeDialog();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        const QPoint centre = list->visualItemRect(list->item(1)).center();
        // A double click as the window system delivers it: press and release, then the
        // double click event.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_EQ(dialog->selectedStylePath(), styles + "two.xml");
    }
    {
        auto dialog = makeDialog();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        list->setCurrentRow(0);
        QTest::mouseClick(btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog->selectedStylePath(), styles + "one.xml");
    }
    {
        // Return in the list is OK, not an import.
        auto dialog = makeDialog();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Focus is needed so that Return reaches the list; no open-file dialog on record means no
        // import was started.
        list->setFocus();
        list->setCurrentRow(1);
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_EQ(dialog->selectedStylePath(), styles + "two.xml");
        EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::OpenFile).empty());
    }
}

TEST_F(ImportStylesDialogTest, ImportsThemeWithSymbolFolderAndLeavesLastStyleDir)
{
    const QByteArray theme = "<?xml version=\"1.0\"?><rendertheme version=\"1\" map-background=\"#f8f8f8\"/>";
    ZipFixtureWriter zip;
    // One theme at the top, explicit folder entries, one stored file and one compressed file below
    // a folder of its own.
    zip.addFile("Hiking.xml", theme.toStdString());
    zip.addDirectory("hiking/");
    zip.addDirectory("hiking/symbols/");
    zip.addFile("hiking/symbols/peak.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    ZipFixtureWriter::Entry pattern;
    pattern.name = "hiking/patterns/wood.png";
    // 3000 equal bytes compress well, so the unpacked size differs from the stored size and
    // inflating is really exercised.
    pattern.data = std::string(3000, 'w');
    pattern.deflate = true;
    zip.addEntry(pattern);
    // A space in the file name must not disturb the import.
    const QString archive = archives + "/Hiking Style.zip";
    ASSERT_TRUE(zip.writeTo(archive.toStdString()));

    // A saved lastStyleDir gives the file dialog its starting folder and must not be changed by
    // the import.
    const QString themeDir = GuiTestEnvironment::temporaryRoot() + "/home/themes/current.xml";
    settings->lastStyleDir = themeDir;
    settings->saveSettings();

    auto dialog = makeDialog();
    ASSERT_EQ(list->count(), 0);
    importThroughButton(archive);

    const auto files = dialogs().ofKind(FakeModalDialogs::Kind::OpenFile);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].title, QStringLiteral("Mapsforge XML"));
    EXPECT_EQ(files[0].text, themeDir);
    EXPECT_EQ(files[0].label, QStringLiteral("Zip Mapsforge file (*.zip)"));
    EXPECT_TRUE(messageBoxes().empty());

    // Only the top-level XML is a theme; the files below hiking/ are unpacked but not listed.
    EXPECT_EQ(rows(), QStringList{"Hiking.xml"});
    EXPECT_EQ(readFile(styles + "Hiking.xml"), theme);
    EXPECT_EQ(readFile(styles + "hiking/symbols/peak.svg"), QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    EXPECT_EQ(readFile(styles + "hiking/patterns/wood.png"), QByteArray(3000, 'w'));

    list->setCurrentRow(0);
    QTest::mouseClick(btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog->selectedStylePath(), styles + "Hiking.xml");

    // The theme loaded at the next start stays the one it was.
    EXPECT_EQ(settings->lastStyleDir, themeDir);
    // Read straight from the settings store, so the value kept for the next start is checked, not
    // only the one in memory.
    QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                    QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    EXPECT_EQ(store.value("lastStyleDir").toString(), themeDir);

    // No archive chosen: nothing happens.
    importThroughButton(QString());
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_EQ(rows(), QStringList{"Hiking.xml"});
}

// An archive that fails part-way through unpacking (a bad checksum in its second entry)
// reports the error and leaves the styles folder as it was: the first entry is not there,
// and neither this dialog nor the next one lists it.
TEST_F(ImportStylesDialogTest, ArchiveFailingPartWayLeavesTheStylesFolderAsItWas)
{
    writeFile(styles + "existing.xml");
    ZipFixtureWriter zip;
    zip.addFile("Winter.xml", kThemeXml);
    ZipFixtureWriter::Entry broken;
    broken.name = "winter/symbols/ski.svg";
    broken.data = "<svg/>";
    // The stored checksum does not match the data, so unpacking fails only after the first entry
    // has been read.
    broken.wrongChecksum = true;
    zip.addEntry(broken);
    const QString archive = archives + "/broken-winter.zip";
    ASSERT_TRUE(zip.writeTo(archive.toStdString()));

    auto dialog = makeDialog();
    ASSERT_EQ(rows(), QStringList{"existing.xml"});
    // With an empty except, every path below the styles folder is taken.
    const std::set<QString> before = treeBelow(styles, QString());
    importThroughButton(archive);

    const auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromLatin1(kErrorText));
    EXPECT_EQ(treeBelow(styles, QString()), before);
    EXPECT_EQ(rows(), QStringList{"existing.xml"});
    // A new dialog reads the folder again and still lists only the existing theme.
    const auto next = makeDialog();
    EXPECT_EQ(rows(), QStringList{"existing.xml"});
}

TEST_F(ImportStylesDialogTest, HostileOrBrokenArchivesWriteNothingOutsideAndReportTheError)
{
    const QString outside = GuiTestEnvironment::temporaryRoot() + "/outside";
    const std::string outsideStd = outside.toStdString();
    ZipFixtureWriter::Entry linkToOutside;
    linkToOutside.name = "hiking";
    linkToOutside.data = outsideStd;
    // S_IFLNK marks the entry as a symbolic link whose data is the link target, here a folder
    // outside the styles folder.
    linkToOutside.unixMode = S_IFLNK | 0777;
    ZipFixtureWriter::Entry linkToOutsideFile;
    linkToOutsideFile.name = "theme.xml";
    // A second link, this time to a file outside, so the next entry of the same name could write
    // through it.
    linkToOutsideFile.data = outsideStd + "/victim.xml";
    linkToOutsideFile.unixMode = S_IFLNK | 0777;

    struct Case {
        const char* name;
        std::function<void(ZipFixtureWriter&)> hostile;
    };
    // Each case follows a harmless good.xml entry, so even that first entry must not appear in the
    // list.
    const std::vector<Case> cases = {
        {"parent entry", [](ZipFixtureWriter& zip) { zip.addFile("../escaped.xml", kThemeXml); }},
        {"deep parent entry", [](ZipFixtureWriter& zip) { zip.addFile("a/../../../escaped.xml", kThemeXml); }},
        {"backslash parent entry", [](ZipFixtureWriter& zip) { zip.addFile("..\\..\\escaped.xml", kThemeXml); }},
        {"absolute entry",
         [&](ZipFixtureWriter& zip) { zip.addFile(outsideStd + "/absolute.xml", kThemeXml); }},
        {"folder link then a file through it",
         [&](ZipFixtureWriter& zip) {
             zip.addEntry(linkToOutside);
             zip.addFile("hiking/through-link.xml", kThemeXml);
         }},
        {"file link then the file's data",
         [&](ZipFixtureWriter& zip) {
             zip.addEntry(linkToOutsideFile);
             zip.addFile("theme.xml", kThemeXml);
         }},
    };

    writeFile(styles + "existing.xml");
    writeFile(outside + "/victim.xml", "untouched");
    auto dialog = makeDialog();
    ASSERT_EQ(rows(), QStringList{"existing.xml"});

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipFixtureWriter zip;
        zip.addFile("good.xml", kThemeXml);
        c.hostile(zip);
        const QString archive = archives + QString("/hostile%1.zip").arg(index++);
        ASSERT_TRUE(zip.writeTo(archive.toStdString()));

        // The whole temporary root is scanned apart from the styles folder, whose state is checked
        // through the list instead.
        const std::set<QString> before = treeBelow(GuiTestEnvironment::temporaryRoot(), styles);
        dialogs().reset();
        importThroughButton(archive);

        EXPECT_EQ(treeBelow(GuiTestEnvironment::temporaryRoot(), styles), before);
        // The tree compares paths only, so the content of the victim file is read to catch a write
        // through the file link.
        EXPECT_EQ(readFile(outside + "/victim.xml"), QByteArray("untouched"));
        const auto boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
        EXPECT_EQ(boxes[0].text, QString::fromLatin1(kErrorText));
        EXPECT_EQ(rows(), QStringList{"existing.xml"}) << "the list stays as it was";
    }

    // Files that are no archive at all, or none at all.
    writeFile(archives + "/not-a-zip.zip", "PK\x03\x04 but nothing more");
    // missing.zip is never created.
    for (const QString& path : {archives + "/not-a-zip.zip", archives + "/missing.zip"}) {
        SCOPED_TRACE(path.toStdString());
        dialogs().reset();
        importThroughButton(path);
        const auto boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromLatin1(kErrorText));
        EXPECT_EQ(rows(), QStringList{"existing.xml"});
    }
}

// The Qt dialogs, except that the file dialog answers at once.
class ChosenFileQtDialogs : public ModalDialogs {
public:
    explicit ChosenFileQtDialogs(QString chosen) : file(std::move(chosen)) {}
    // Title, folder and filter are ignored; the stored path is returned each time.
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }

private:
    QString file;
};

// Pictures for a person to look at, below the test output folder's app/. On the
// offscreen platform only the dialog itself is drawn; on a real (virtual) screen the
// screen's pixels of the dialog and of its help and error boxes are grabbed.
class ImportStylesDialogScreenshots : public ImportStylesDialogTest {
protected:
    static bool onRealScreen()
    {
        // Real grabs need ScreenPicture::missing() to report nothing and a primary screen to
        // exist.
        return AppTest::ScreenPicture::missing().isEmpty() && QGuiApplication::primaryScreen();
    }

    static void grabWindow(const QWidget* window, const QString& name)
    {
        // The pause lets the window be painted before its pixels are grabbed from the screen.
        QTest::qWait(150);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window->winId());
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(AppTest::ScreenPicture::folder() + "/" + name + ".png")) << name.toStdString();
    }

    // Runs the interaction with the given dialogs (the Qt ones when empty) in place of the
    // fake ones, and grabs the box it opens before closing it.
    static void grabWhileModal(const QString& name, std::unique_ptr<ModalDialogs> implementation,
                               const std::function<void()>& interaction)
    {
        // install returns the implementation it replaces, which is put back once the interaction
        // is over.
        std::unique_ptr<ModalDialogs> fake = ModalDialogs::install(std::move(implementation));
        // The timer is set before the interaction because the interaction blocks in the box's
        // modal loop; it fires inside that loop, grabs the box and closes it, which lets the
        // interaction return.
        QTimer::singleShot(300, [name] {
            QWidget* modal = QApplication::activeModalWidget();
            EXPECT_NE(modal, nullptr) << name.toStdString();
            if (modal) {
                grabWindow(modal, name);
                modal->close();
            }
        });
        interaction();
        ModalDialogs::install(std::move(fake));
    }
};

TEST_F(ImportStylesDialogScreenshots, DialogWithImportedStyles)
{
    for (const char* name : {"Hiking.xml", "Cycling.xml", "osmarender.xml"})
        writeFile(styles + name);
    writeFile(styles + "winter/Winter.XML");
    writeFile(styles + "winter/symbols/ski.svg", "<svg/>");

    auto dialog = makeDialog();
    // A fixed position keeps the pictures alike from run to run.
    dialog->move(60, 60);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Row 1 is selected so the picture shows a selected theme.
    list->setCurrentRow(1);

    if (!onRealScreen()) {
        // On the offscreen platform the widget draws itself into the picture, and the help and
        // error boxes are not drawn.
        EXPECT_TRUE(dialog->grab().save(AppTest::ScreenPicture::folder() + "/import_styles_dialog_offscreen.png"));
        return;
    }
    grabWindow(dialog.get(), "import_styles_dialog");
    grabWhileModal("import_styles_help", nullptr, [&] { dialog->btnInfoPressed(); });
    // Not an archive, so the import that follows shows the error box.
    writeFile(archives + "/broken.zip", "no archive");
    // The file dialog returns the broken file at once without showing, and only the error box gets
    // grabbed.
    grabWhileModal("import_styles_error", std::make_unique<ChosenFileQtDialogs>(archives + "/broken.zip"),
                   [&] { dialog->importZipFile(); });
}

} // namespace
