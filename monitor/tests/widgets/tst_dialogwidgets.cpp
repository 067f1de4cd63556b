/*
 * Widget tests for the monitor's dialogs, run against a fake fire API. They cover the
 * panel-operation dialog sending commands through a ConfirmGate and switching print options, the
 * property and history dialogs, the message log window, and the device and system-message pop-ups.
 * DialogFixture supplies state, link, texts, main, fake and messages. This fixture adds a gate and
 * a disable list over that same state, an answer that confirms without a dialog, and a helper that
 * prints the history list to a PDF and counts its pages. TearDown resets the shared state before
 * the base fixture tears down.
 */
#include "../DialogFixture.h"
#include "../FakeFireApiCtl.h"

#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "DisableList.h"
#include "FrmCntOpt.h"
#include "FrmDevice.h"
#include "FrmHistory.h"
#include "FrmMsgBox.h"
#include "FrmProperty.h"
#include "FrmSysMsg.h"
#include "PrintSettings.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <stdexcept>

using namespace qor::monitor;

namespace {

// The space bar on a widget, as the keyboard gives it.
void pressSpace(QWidget* widget)
{
    // Both events carry the text " " as a real key press would. Press and release are sent as a
    // pair because a button toggles on the release of Space after its press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

class DialogWidgets : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        state.strCurUser = QStringLiteral("operator");
    }
    void TearDown() override
    {
        state = MonitorState();
        DialogFixture::TearDown();
    }
    // Each recorded fake call becomes "method firstArgument", for example "ClearController 2", so
    // a whole sequence can be compared as one list.
    QStringList methods() const
    {
        QStringList names;
        for (const auto& call : fake.calls)
            names << call.method + QLatin1Char(' ') + call.args.value(0).toString();
        return names;
    }
    // A confirmation dialog that accepts (or refuses) at once.
    ConfirmGate::Ask answer(bool accept) { return immediateConfirm(gate, asked, accept); }

    // Prints the history list into a PDF file; the number of its pages.
    int pdfPages(const FrmHistory& dialog)
    {
        // The ++printouts counter gives each printout its own file name, so a second call in the
        // same test never reads the first PDF.
        const QString pdf = homeFile(QStringLiteral("history-%1.pdf").arg(++printouts));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // A failed PrintTo yields -1, a value no page-count expectation matches.
        if (!dialog.PrintTo(printer))
            return -1;
        const QByteArray bytes = qortest::readFile(pdf);
        // Page objects are counted as "/Type /Page" followed by a newline, a carriage return or a
        // space. That trailing character keeps the "/Type /Pages" page-tree node out of the count.
        return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "));
    }

    // The gate and the disable list are built over the fixture's state, so the dialog, the gate
    // and the checks below all see the same values.
    ConfirmGate gate { state };
    DisableList disables { state, main };
    int asked = 0;
    int printouts = 0;
};

TEST_F(DialogWidgets, PanelOperationsSendThroughTheGate)
{
    // Panels are added in the order 4 then 2. The combo box lists them in that order, which is why
    // opening the dialog makes panel 4 current.
    state.colControllers.Add(4);
    state.colControllers.Add(2);
    // The host records what the dialog asks of it: which panel is current, how many silences and
    // how many history openings there were. Only the printer check is passed on to the real
    // function.
    struct Host : FrmCntOptLogic::Host {
        int current = -1;
        int silenced = 0;
        int history = 0;
        void setCurrentPanel(std::uint8_t id) override { current = id; }
        void silenceClient() override { ++silenced; }
        void showHistory() override { ++history; }
        bool realTimePrinterPresent() const override { return RealTimePrinterPresent(); }
    } host;
    int& current = host.current;
    int& history = host.history;
    // The dialog is made on the heap with WA_DeleteOnClose, and the QPointer shows whether it has
    // deleted itself.
    auto* dialog = new FrmCntOpt(state, link, texts, gate, disables, answer(true), host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FrmCntOpt> alive(dialog);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("FACP Operation"));
    EXPECT_EQ(dialog->Label1->text(), QStringLiteral("FACP ID"));
    EXPECT_EQ(dialog->CmdSyn->text(), QStringLiteral("Synchron Disable"));
    EXPECT_EQ(dialog->CmdSysLog->text(), QStringLiteral("SystemLog"));
    EXPECT_EQ(dialog->CheckRealPrint->text(), QStringLiteral("Realtime Print"));
    EXPECT_EQ(dialog->FrameRealPrint->title(), QStringLiteral("RealPrint"));
    EXPECT_FALSE(dialog->CmbControllerID->isEditable());
    EXPECT_EQ(dialog->CmbControllerID->count(), 2);
    // Opening made the first panel current.
    EXPECT_EQ(current, 4);
    dialog->CmbControllerID->setCurrentIndex(1);
    EXPECT_EQ(current, 2);

    // CmdSyn sends ClearController for the current panel 2 after the gate, and CmdSysLog only
    // opens the history through the host.
    dialog->CmdSyn->click();
    dialog->CmdSysLog->click();
    EXPECT_EQ(history, 1);
    EXPECT_EQ(asked, 1); // only the first command asked
    // SysTime also sends its call with the current panel 2 as the first argument, and then closes
    // the dialog.
    dialog->CmdSysTime->click();
    EXPECT_EQ(methods(), (QStringList { "ClearController 2", "SetFireSystemTime 2" }));
    // SysTime closed the window, and closing wrote Print.ini.
    QCoreApplication::processEvents();
    // deleteLater posts a DeferredDelete event, which processEvents does not deliver here. Sending
    // it explicitly lets the QPointer become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(QFile::exists(homeFile(QStringLiteral("Print.ini"))));
}

TEST_F(DialogWidgets, RefusedResetSendsNothingAndCloses)
{
    state.colControllers.Add(1);
    QuietCntOptHost host;
    auto* dialog = new FrmCntOpt(state, link, texts, gate, disables, answer(false), host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FrmCntOpt> alive(dialog);
    dialog->show();
    // timecount is set to a known value so the test can show that a refused reset leaves it
    // untouched.
    gate.timecount = 3;
    dialog->CmdReset->click();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(gate.timecount, 3);
    // A refusal still closes the dialog, so it is gone once the deferred delete is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(DialogWidgets, PrintBoxesFollowTheFlags)
{
    // An empty file stands for the USB printer, found through the environment variable. The
    // previous value is saved so it can be restored at the end.
    const QString printerFile = homeFile(QStringLiteral("lp0"));
    ASSERT_TRUE(qortest::writeFile(printerFile, QByteArray()));
    const QByteArray saved = qgetenv("QORFIRE_USB_PRINTER");
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(printerFile));
    {
        QuietCntOptHost host;
        FrmCntOpt dialog(state, link, texts, gate, disables, answer(true), host);
        dialog.show();
        // With printing off, the category boxes are unticked and disabled.
        EXPECT_FALSE(dialog.CheckRealPrint->isChecked());
        EXPECT_FALSE(dialog.CheckFault->isEnabled());
        EXPECT_FALSE(dialog.CheckAlarm->isEnabled());
        // A click on the master box: printing on, every category.
        dialog.CheckRealPrint->click();
        EXPECT_TRUE(dialog.CheckRealPrint->isChecked());
        for (QCheckBox* box : { dialog.CheckAlarm, dialog.CheckAction, dialog.CheckFault, dialog.CheckSupervise,
                 dialog.CheckReset, dialog.CheckStart, dialog.CheckIsolation, dialog.CheckMute })
            EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        // After the master box is ticked, Alarm and Reset stay disabled while Fault becomes
        // enabled, so only some categories can be switched off on their own.
        EXPECT_FALSE(dialog.CheckAlarm->isEnabled());
        EXPECT_FALSE(dialog.CheckReset->isEnabled());
        EXPECT_TRUE(dialog.CheckFault->isEnabled());
        EXPECT_TRUE(state.bIsPrint && state.bPrintFire && state.bPrintMute);
        // Unticking one category clears only its own flag in the state.
        dialog.CheckStart->click();
        EXPECT_FALSE(state.bPrintStart);
        // The keyboard switches it off just as well.
        dialog.CheckRealPrint->setFocus();
        // Space on the focused master box turns printing off as a click would. It clears bIsPrint
        // and the category flags and unticks the boxes.
        pressSpace(dialog.CheckRealPrint);
        EXPECT_FALSE(dialog.CheckRealPrint->isChecked());
        EXPECT_FALSE(state.bIsPrint || state.bPrintFault);
        EXPECT_FALSE(dialog.CheckFault->isChecked());
        // Ticking the master box again ticks every category, so bPrintStart is set again even
        // though Start was unticked earlier.
        pressSpace(dialog.CheckRealPrint);
        EXPECT_TRUE(state.bIsPrint && state.bPrintStart);
        dialog.close();
    }
    // Closing the dialog wrote Print.ini with LF line endings, in this exact form.
    EXPECT_EQ(qortest::readFile(homeFile(QStringLiteral("Print.ini"))),
        QByteArray("[Print]\nbIsPrint=1\nstrContend=111111\n"));

    // No printer: the box stays unticked, with the message.
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(homeFile(QStringLiteral("absent"))));
    state.bIsPrint = false;
    {
        QuietCntOptHost host;
        FrmCntOpt dialog(state, link, texts, gate, disables, answer(true), host);
        dialog.show();
        // Messages are cleared after show() so that only the click's message is compared.
        messages.clear();
        dialog.CheckRealPrint->click();
        EXPECT_FALSE(dialog.CheckRealPrint->isChecked());
        EXPECT_EQ(messages, QStringList { QStringLiteral("Please choose a printer") });
        EXPECT_FALSE(state.bIsPrint);
    }
    if (saved.isEmpty())
        qunsetenv("QORFIRE_USB_PRINTER");
    else
        qputenv("QORFIRE_USB_PRINTER", saved);
}

TEST_F(DialogWidgets, PropertyDialog)
{
    FrmProperty dialog(state, texts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Device Property and Operation"));
    EXPECT_EQ(dialog.Label7->text(), QStringLiteral("FACP ID"));
    EXPECT_EQ(dialog.Label6->text(), QStringLiteral("location"));
    auto dev = std::make_shared<ClsDevice>();
    dev->ControllerID = 3;
    dev->DeviceNumber = QStringLiteral("002014");
    dev->DeviceTypeID = 7;
    dev->stat = 0x10;
    dev->Mark = QStringLiteral("Stair B");
    dialog.SetDevice(dev);
    EXPECT_EQ(dialog.TextControllerID->text(), QStringLiteral("3"));
    // The device number shown is the stored number followed by the type as two digits: "002014"
    // with type 7 gives "00201407".
    EXPECT_EQ(dialog.TextDeviceNumber->text(), QStringLiteral("00201407"));
    EXPECT_EQ(dialog.TextStatus->text(), QStringLiteral("FIRE"));
    EXPECT_EQ(dialog.TextDescription->text(), QStringLiteral("Stair B"));
    EXPECT_TRUE(dialog.TextStatus->isReadOnly());
    // A null device clears device(), but the text fields keep the values they last showed.
    dialog.SetDevice(nullptr);
    EXPECT_EQ(dialog.TextStatus->text(), QStringLiteral("FIRE"));
    EXPECT_EQ(dialog.device(), nullptr);
}

TEST_F(DialogWidgets, HistoryQueryListAndPrintout)
{
    state.colControllers.Add(1);
    FrmHistory dialog(state, link, texts);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("History log"));
    EXPECT_EQ(dialog.Combo1->currentText(), QStringLiteral("All"));
    EXPECT_EQ(dialog.Combo2->currentText(), QStringLiteral("All"));
    // Combo2 holds 13 entries and starts on "All".
    EXPECT_EQ(dialog.Combo2->count(), 13);
    EXPECT_EQ(dialog.ListView1->columnCount(), 5);
    EXPECT_EQ(dialog.ListView1->headerItem()->text(3), QStringLiteral("content"));

    // A row added before the query shows that Command2 empties the list before it queries.
    dialog.addlog({ "old", "1", "Fire", "2026-01-01 00:00:00", "from before" });
    dialog.DTPicker1->setDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    dialog.DTPicker2->setDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 0, 0)));
    // Index 1 picks panel 1, which becomes the controller condition in the query.
    dialog.Combo1->setCurrentIndex(1);
    dialog.Command2->click();
    EXPECT_EQ(dialog.ListView1->topLevelItemCount(), 0);
    // The query goes out as a single fake call whose first argument is the SQL text. That text is
    // built from the two pickers' times and the chosen panel, ordered by time.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].args.value(0).toString(),
        QStringLiteral("select * from syslog where controller = '1' and atime >='2026-01-02 03:04:05' and atime <= "
                       "'2026-01-02 23:00:00' order by atime"));

    // Rows: user, panel, action, content, time.
    for (int i = 0; i < 30; ++i)
        dialog.addlog({ QStringLiteral("u%1").arg(i), "1", "Fire", "2026-01-02 10:00:00", "hall" });
    ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 30);
    EXPECT_EQ(dialog.ListView1->topLevelItem(0)->text(3), QStringLiteral("hall"));
    EXPECT_EQ(dialog.ListView1->topLevelItem(0)->text(4), QStringLiteral("2026-01-02 10:00:00"));

    // 30 rows: 27 on the first page, 3 on the second.
    EXPECT_EQ(pdfPages(dialog), 2);
    // 27 rows fill the first page and leave no empty second one.
    dialog.ListView1->clear();
    // With exactly 27 rows the first page is full; the expectation is that no empty trailing page
    // follows.
    for (int i = 0; i < 27; ++i)
        dialog.addlog({ "u", "1", "Fire", "2026-01-02 10:00:00", "hall" });
    EXPECT_EQ(pdfPages(dialog), 1);
}

TEST_F(DialogWidgets, MessageLogWindow)
{
    QPointer<FrmMsgBox> box;
    // With a null pointer, Write creates the window, shows it and stores it in `box`.
    FrmMsgBox::Write(box, nullptr, texts, QStringLiteral("a"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("message"));
    EXPECT_EQ(box->CmdClear->text(), QStringLiteral("clear"));
    EXPECT_EQ(box->CmdClose->text(), QStringLiteral("close"));
    // The newest text goes first and the tab is removed. text() joins the lines with CRLF while
    // the text box shows LF, so "a" then "b\tx" gives "bx\r\na".
    FrmMsgBox::Write(box, nullptr, texts, QStringLiteral("b\tx"));
    EXPECT_EQ(box->text(), QStringLiteral("bx\r\na"));
    EXPECT_EQ(box->TextBox->toPlainText(), QStringLiteral("bx\na"));
    // Clear empties the text but leaves the window open.
    box->CmdClear->click();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->TextBox->toPlainText().isEmpty());
    // Close deletes the window later; once the deferred delete arrives the pointer is null, and
    // the next Write builds a new window holding only "c".
    box->CmdClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    FrmMsgBox::Write(box, nullptr, texts, QStringLiteral("c"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("c"));
    // Nothing closes this last window, so the test deletes it by hand.
    delete box.data();
}

TEST_F(DialogWidgets, DevicePopUp)
{
    FrmDevice popup(texts);
    // The pop-up is frameless and its 30-second timer already runs straight after construction.
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup.Label1->text(), QStringLiteral("Devicenumber"));
    EXPECT_EQ(popup.Label6->text(), QStringLiteral("Device type"));
    EXPECT_EQ(popup.Label14->text(), QStringLiteral("Status"));
    EXPECT_EQ(popup.Timer1->interval(), 30000);
    EXPECT_TRUE(popup.Timer1->isActive());
    DeviceTipText tip;
    tip.deviceNumber = QStringLiteral("001002");
    tip.deviceType = QStringLiteral("3-Smoke detector");
    tip.controllerId = QStringLiteral("5");
    tip.loopNumber = QStringLiteral("1");
    tip.zoneNumber = QStringLiteral("7");
    tip.status = QStringLiteral("Normal");
    tip.location = QStringLiteral("Office 12");
    popup.ShowTip(tip);
    popup.show();
    // Each shown field is paired with the tip value it must display.
    const std::pair<QString, QString> shown[] = {
        { popup.Label7->text(), tip.deviceNumber },
        { popup.Label12->text(), tip.deviceType },
        { popup.Label8->text(), tip.controllerId },
        { popup.Label9->text(), tip.loopNumber },
        { popup.Label10->text(), tip.zoneNumber },
        { popup.Label13->text(), tip.status },
        { popup.Text1->toPlainText(), tip.location },
    };
    for (const auto& [field, expected] : shown)
        EXPECT_EQ(field, expected);

    // It looks like a tooltip: the tooltip's background inside, a dark
    // outline round it that stands out from the background.
    const QColor tipBack = QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase);
    const QColor tipText = QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipText);
    popup.adjustSize();
    const QImage look = popup.grab().toImage();
    ASSERT_FALSE(look.isNull());
    const int midY = popup.Label7->geometry().center().y();
    // The edge pixels (top middle, left and right at the height of Label7, bottom middle) carry
    // the tooltip text colour as an outline. Three pixels inside the edge the tooltip background
    // shows.
    EXPECT_EQ(look.pixelColor(look.width() / 2, 0), tipText);
    EXPECT_EQ(look.pixelColor(0, midY), tipText);
    EXPECT_EQ(look.pixelColor(look.width() - 1, midY), tipText);
    EXPECT_EQ(look.pixelColor(look.width() / 2, look.height() - 1), tipText);
    EXPECT_EQ(look.pixelColor(3, midY), tipBack);
    // If the two colours were equal, the outline checks above would prove nothing.
    EXPECT_NE(tipBack, tipText);
    EXPECT_EQ(popup.Label7->palette().color(QPalette::WindowText), tipText);
    // The tick hides it and keeps it.
    QMetaObject::invokeMethod(popup.Timer1, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(DialogWidgets, SystemMessagePopUps)
{
    // The plain pop-up has no buttons, a red frame, and a bold, centred message.
    FrmSysMsg plain;
    plain.setMessage(QStringLiteral("Connection is broken between client and server"));
    plain.show();
    EXPECT_TRUE(plain.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(plain.findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(plain.Frame1->palette().color(QPalette::Window), QColor(255, 128, 128));
    EXPECT_EQ(plain.msg->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(plain.msg->font().bold());

    // One event of type 2 already waits in colSysEvents, so the one added by the Login click lands
    // at index 1.
    auto queued = std::make_shared<ClsSysEvent>();
    queued->mEventType = 2;
    state.colSysEvents.Add(queued);
    FrmSysMsgLogin login(state, texts);
    login.show();
    EXPECT_EQ(login.CmdRelogin->text(), QStringLiteral("Login"));
    // The click hides the pop-up and queues a second system event whose value is 71.
    login.CmdRelogin->click();
    EXPECT_FALSE(login.isVisible());
    ASSERT_EQ(state.colSysEvents.Count(), 2);
    EXPECT_EQ(state.colSysEvents.Item(1)->mValue, 71);
}

} // namespace
