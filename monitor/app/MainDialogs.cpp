#include "MainDialogs.h"

#include "AlarmSounds.h"
#include "ConfirmGate.h"
#include "FrmCntOpt.h"
#include "FrmConfirm.h"
#include "FrmDevice.h"
#include "FrmHistory.h"
#include "FrmLogin.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "FrmMsgBox.h"
#include "FrmProperty.h"
#include "FrmSysMsg.h"
#include "PlanCanvas.h"
#include "PrintSettings.h"

#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QScreen>

namespace qor::monitor {

namespace {

// Brings a modeless window to the front, shown.
void bringUp(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

MainDialogs::MainDialogs(FrmMain& window, AlarmSounds& sounds, DisableList& disables, DialogOpener& opener)
    : m_window(window)
    , m_sounds(sounds)
    , m_disables(disables)
    , m_opener(opener)
    , m_gate(window.logic().gate())
{
    setObjectName(QStringLiteral("MainDialogs"));
    // Like a tooltip, the tip goes when the mouse leaves the plan or a
    // context menu opens over it.
    if (window.BGPic)
        window.BGPic->installEventFilter(this);
    for (QMenu* menu : { window.menuOpt, window.menupage }) {
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, [this] { hideDeviceTip(); });
    }
}

MainDialogs::~MainDialogs()
{
    // The windows refer to the gate and the state; they go first.
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_cntOpt, m_history, m_property, m_msgBox, m_tip, m_sysMsg, m_sysMsgLogin, m_login })
        delete w;
}

bool MainDialogs::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && watched == m_window.BGPic)
        hideDeviceTip();
    return QObject::eventFilter(watched, event);
}

void MainDialogs::showLogin(std::function<void(bool cancelled)> done)
{
    // Closing the window box keeps the values the program had, so only
    // Cancel counts as cancelled.
    FrmMainLogic& logic = m_window.logic();
    m_login = FrmLogin::Ask(
        &m_window, m_opener, logic.state(), logic.texts(), [&logic, done = std::move(done)](FrmLogin::Result result) {
            const bool cancelled = result == FrmLogin::Result::Cancel;
            if (cancelled)
                logic.m_bCancle = true;
            done(cancelled);
            if (cancelled)
                logic.Form_Unload();
        });
}

void MainDialogs::askConfirmation(std::function<void(bool accepted)> done)
{
    FrmMainLogic& logic = m_window.logic();
    FrmConfirm::Asker(&m_window, m_opener, logic.state(), logic.texts(), m_gate)(std::move(done));
}

bool MainDialogs::isPropertyVisible() const
{
    return m_property && m_property->isVisible();
}

void MainDialogs::writeMessageLog(const QString& line)
{
    // A new message log opens beside the plan at the bottom of the column,
    // clear of the abnormal-state list at its top; after that it stays where
    // the operator moves it.
    const bool fresh = !m_msgBox;
    FrmMsgBox* box = FrmMsgBox::Write(m_msgBox, &m_window, m_window.logic().texts(), line);
    if (fresh && box)
        m_window.placeBesidePlan(*box, plan::PopupCorner::BottomRight);
}

void MainDialogs::showDeviceTip(const DeviceTipText& text, const QRect& device)
{
    FrmDevice* popup = tip();
    const QPoint at = m_window.tipPosition(device, popup->sizeHint());
    popup->ShowTip(text);
    popup->adjustSize();
    popup->move(at);
    popup->show();
    popup->raise();
}

void MainDialogs::closeLogin()
{
    if (m_login)
        m_login->close();
}

bool MainDialogs::isHistoryVisible() const
{
    return m_history && m_history->isVisible();
}

void MainDialogs::addHistoryLog(const ClsSyslog& row)
{
    if (m_history)
        m_history->addlog(row);
}

void MainDialogs::showSysMsg(const QString& text)
{
    if (!m_sysMsg)
        m_sysMsg = new FrmSysMsg(&m_window);
    showBanner(m_sysMsg, text);
}

void MainDialogs::hideSysMsg()
{
    if (m_sysMsg)
        m_sysMsg->hide();
}

void MainDialogs::showSysMsgLogin(const QString& text)
{
    if (!m_sysMsgLogin)
        m_sysMsgLogin = new FrmSysMsgLogin(m_window.logic().state(), m_window.logic().texts(), &m_window);
    showBanner(m_sysMsgLogin, text);
}

void MainDialogs::hideSysMsgLogin()
{
    if (m_sysMsgLogin)
        m_sysMsgLogin->hide();
}

void MainDialogs::hideDeviceTip()
{
    if (m_tip)
        m_tip->hide();
}

void MainDialogs::showCntOpt()
{
    // A window that was closed waits for its deletion: a new one is made.
    if (m_cntOpt && m_cntOpt->isVisible()) {
        bringUp(m_cntOpt);
        return;
    }
    FrmMainLogic& logic = m_window.logic();
    FrmMain* owner = &m_window;
    m_cntOpt = new FrmCntOpt(logic.state(), logic.link(), logic.texts(), m_gate, m_disables,
        FrmConfirm::Asker(owner, m_opener, logic.state(), logic.texts(), m_gate), *this, owner);
    m_cntOpt->setAttribute(Qt::WA_DeleteOnClose);
    bringUp(m_cntOpt);
}

void MainDialogs::setCurrentPanel(std::uint8_t panel)
{
    m_window.logic().nCurID = panel;
}

void MainDialogs::silenceClient()
{
    m_sounds.Silence();
}

bool MainDialogs::realTimePrinterPresent() const
{
    return RealTimePrinterPresent();
}

void MainDialogs::showHistory()
{
    if (!m_history || !m_history->isVisible()) {
        FrmMainLogic& logic = m_window.logic();
        m_history = new FrmHistory(logic.state(), logic.link(), logic.texts(), &m_window);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringUp(m_history);
}

void MainDialogs::setPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show)
{
    if (!m_property) {
        if (!show)
            return;
        FrmMainLogic& logic = m_window.logic();
        m_property = new FrmProperty(logic.state(), logic.texts(), &m_window);
    }
    m_property->SetDevice(device);
    if (show)
        bringUp(m_property);
}

FrmDevice* MainDialogs::tip()
{
    if (!m_tip)
        m_tip = new FrmDevice(m_window.logic().texts(), &m_window);
    return m_tip;
}

// The pop-up centred over the main window (over the screen while the
// window is not shown), above the monitor's own windows, without taking the
// operator's focus.
void MainDialogs::showBanner(FrmSysMsg* popup, const QString& text)
{
    popup->setMessage(text);
    popup->adjustSize();
    // A new text of a banner on show (the countdown of the configuration
    // download) changes only its text: raised again, it would cover what
    // the operator opened since, other programs' windows included.
    if (popup->isVisible())
        return;
    QRect over = m_window.isVisible() ? m_window.frameGeometry() : QRect();
    if (over.isEmpty()) {
        if (QScreen* screen = m_window.screen())
            over = screen->availableGeometry();
    }
    if (!over.isEmpty())
        popup->move(over.center() - QPoint(popup->width() / 2, popup->height() / 2));
    popup->show();
    popup->raise();
}

} // namespace qor::monitor
