// The track list widget, the about box and the raster map downloader window.
#include "app/InfoDialog.h"
#include "app/RasterMapDownloaderDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/ScreenPicture.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Pictures for a person to look at.
void saveScreenshot(QWidget& widget, const QString& name)
{
    // Saves into the folder that ScreenPicture gives. The grab renders the widget as it stands, so
    // callers show it and wait for it to be exposed first.
    widget.grab().save(AppTest::ScreenPicture::folder() + QLatin1Char('/') + name);
}

class TracksListWidgetTest : public ::testing::Test {
protected:
    // The list is shown and exposed before each test, because key clicks and mouse events on the
    // viewport need a mapped window.
    void SetUp() override
    {
        list.addItems({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
        list.resize(200, 200);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Gives viewport coordinates, which is what mouse events sent to list.viewport() expect.
    QPoint centreOfRow(int row) { return list.visualItemRect(list.item(row)).center(); }

    TracksListWidget list;
};

TEST_F(TracksListWidgetTest, DeleteKeyIsReportedEvenWithoutCurrentItem)
{
    QSignalSpy removed(&list, &TracksListWidget::sig_removeSelectedItem);
    // Even with no current row, the delete key must still emit the signal.
    list.setCurrentRow(-1);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(list.count(), 3) << "the list leaves deleting to its owner";
}

TEST_F(TracksListWidgetTest, OtherKeysBehaveAsInAPlainList)
{
    QSignalSpy removed(&list, &TracksListWidget::sig_removeSelectedItem);
    list.setCurrentRow(0);
    // Backspace is not treated as delete; Down then moves the current row from 0 to 1, as in a
    // plain list.
    QTest::keyClick(&list, Qt::Key_Backspace);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(list.currentRow(), 1);
}

TEST_F(TracksListWidgetTest, RightClickReportsGlobalPositionAndKeepsCurrentRow)
{
    QSignalSpy pressed(&list, &TracksListWidget::sig_rightMouseButtonPressed);
    list.setCurrentRow(0);
    const QPoint local = centreOfRow(2);
    // Press and release are sent separately. The count checked after both shows that a full right
    // click emits the signal exactly once.
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, local);
    QTest::mouseRelease(list.viewport(), Qt::RightButton, Qt::NoModifier, local);
    ASSERT_EQ(pressed.count(), 1);
    // The signal carries the point in global screen coordinates, mapped from the viewport.
    EXPECT_EQ(pressed.at(0).at(0).toPoint(), list.viewport()->mapToGlobal(local));
    // Right-clicking row 2 neither moves the current row nor moves the selection away from row 0.
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().first()->text(), QStringLiteral("first"));
}

TEST_F(TracksListWidgetTest, LeftClickSelectsAsInAPlainList)
{
    QSignalSpy pressed(&list, &TracksListWidget::sig_rightMouseButtonPressed);
    list.setCurrentRow(0);
    // Unlike a right click, a left click moves the current row to the clicked one and emits
    // nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centreOfRow(2));
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(pressed.count(), 0);
}

TEST(InfoDialogTest, ShowsItsPageWithTheLogo)
{
    InfoDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("InfoDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(dialog.size(), QSize(577, 324));

    auto* page = dialog.findChild<QTextBrowser*>(QStringLiteral("edtInfo"));
    ASSERT_NE(page, nullptr);
    // Links on the page open outside the program rather than inside the browser widget.
    EXPECT_TRUE(page->openExternalLinks());
    const QString text = page->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Tesselin Map 1.6.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Web:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Email:"))) << text.toStdString();
    // The HTML names the logo by its resource path; the checks below make sure that path resolves.
    EXPECT_TRUE(page->toHtml().contains(QStringLiteral(":/tesselin96.png")));

    // The logo is the program's own resource, and the page really finds it.
    const QImage logo(QStringLiteral(":/tesselin96.png"));
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(96, 96));
    // Asking the page's own document for the image proves that the browser resolves it, not only
    // that the resource exists.
    const QVariant image = page->document()->resource(QTextDocument::ImageResource,
                                                      QUrl(QStringLiteral(":/tesselin96.png")));
    EXPECT_TRUE(image.isValid());

    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Close);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveScreenshot(dialog, QStringLiteral("info_dialog.png"));
}

TEST(InfoDialogTest, EscapeAndCloseBothCloseIt)
{
    {
        InfoDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        // Escape closes the dialog through reject.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        InfoDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(RasterMapDownloaderDialogTest, IsAnEmptyWindow)
{
    QWidget owner;
    RasterMapDownloaderDialog dialog(nullptr, &owner);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("RasterMapDownloaderDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Raster map downloader"));
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    // The window holds no child widgets at all.
    EXPECT_TRUE(dialog.findChildren<QWidget*>().isEmpty());
    // The second constructor argument becomes the parent widget.
    EXPECT_EQ(dialog.parentWidget(), &owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveScreenshot(dialog, QStringLiteral("raster_map_downloader.png"));
}

} // namespace
