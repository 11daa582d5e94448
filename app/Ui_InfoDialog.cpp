/*
 * Builds the about box in code: a read-only rich-text browser inside a nested vertical layout,
 * above a Close button box. retranslateUi puts the whole page into the browser as one translatable
 * HTML string, so translators see its markup, links and picture together and may change any of
 * them. setupUi calls it before wiring the buttons and connecting slots by name.
 */
#include "app/Ui_InfoDialog.h"

#include "app/FormLayout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

void Ui_InfoDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("InfoDialog"));
    dialog->resize(577, 324);

    verticalLayout = FormLayout::named<QVBoxLayout>(dialog, "verticalLayout");
    // A second vertical layout holds only the browser; it is made without a parent and adopted by
    // the outer layout at addLayout.
    verticalLayout_2 = FormLayout::named<QVBoxLayout>(nullptr, "verticalLayout_2");

    edtInfo = FormLayout::named<QTextBrowser>(dialog, "edtInfo");
    // A click on a link in the page opens it outside the program, through the desktop's handler
    // for web and mail links, instead of the browser loading it in place.
    edtInfo->setOpenExternalLinks(true);
    verticalLayout_2->addWidget(edtInfo);
    verticalLayout->addLayout(verticalLayout_2);

    buttonBox = FormLayout::addButtonBox(dialog, verticalLayout, QDialogButtonBox::Close);

    retranslateUi(dialog);
    FormLayout::closeOnButtons(buttonBox, dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_InfoDialog::retranslateUi(QDialog* dialog)
{
    // The title and the page share the translation context InfoDialog.
    dialog->setWindowTitle(QCoreApplication::translate("InfoDialog", "Info"));
    // The picture's source begins with a colon, which makes it a path in the program's compiled Qt
    // resources, and the picture is wrapped in a link, so clicking it also opens the web page.
    // Fonts and margins are set inline in the page, so the dialog's own font does not apply to
    // this text.
    edtInfo->setHtml(QCoreApplication::translate("InfoDialog",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; font-style:normal;\">\n"
        "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-size:16pt; font-weight:600;\">Tesselin Map 1.6.0</span></p>\n"
        "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-size:10pt;\">by the Tesselin Map developers, 2024\342\200\2232026</span></p>\n"
        "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;\"><br /></p>\n"
        "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<a href=\"https://tesselin.example.org/\"><img src=\":/tesselin96.png\" /></a></p>\n"
        "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;\"><br /></p>\n"
        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-size:12pt;\">Web:   </span><a href=\"https://tesselin.example.org/\">"
        "<span style=\" font-size:12pt; text-decoration: underline; color:#0000ff;\">tesselin.example.org</span></a></p>\n"
        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-size:12pt;\">Email: </span><a href=\"mailto:contact@tesselin.example.org\">"
        "<span style=\" font-size:12pt; text-decoration: underline; color:#0000ff;\">contact@tesselin.example.org</span></a></p>\n"
        "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:12pt;\"><br /></p>\n"
        "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:12pt;\"><br /></p></body></html>"));
}
