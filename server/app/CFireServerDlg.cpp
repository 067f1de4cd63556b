/*
 * The server's main window, which lays out the link, client and real-time log grids, runs the
 * start-up that follows the window, and carries out Exit System. The constructor builds the
 * widgets and makes the window the core's view. OnInitDialog sets up the tray and asks the core to
 * open the database; FinishInit then loads the configuration, fills the grids, starts listening
 * and starts the timer. The core reports back through the IServerView methods, such as GridChanged
 * and SetLinkButtons. m_bExited is set once the exit has run, and every later prompt, button or
 * exit path checks it and goes no further.
 */
#include "CFireServerDlg.h"

#include "CAboutDlg.h"
#include "CClientTextWindow.h"
#include "CComSettingDlg.h"
#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CLanguageSetDlg.h"
#include "CNetMessage.h"
#include "CPasswordDlg.h"
#include "CSendTestMsgDlg.h"
#include "CUsersDlg.h"
#include "ConsoleLine.h"
#include "DialogRunner.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerDialogValidation.h"
#include "ServerGridModel.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "TextCut.h"
#include "TrayIcons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The computer name buffer holds 55 characters and the tray tip 63.
constexpr int ComputerNameBuffer = 56;
constexpr int TrayTipBuffer = 64;

// Auto-default is off, so a button that has focus does not take Enter; Enter reaches the window's
// default button (Background) or accept() instead.
QPushButton* makeButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

// A group box holding a grid, with the group's buttons in a column on the
// right (none for the log).
QGroupBox* makeGridGroup(QTableView* grid, const std::vector<QPushButton*>& buttons, QWidget* parent)
{
    // The grid is created without a parent in the constructor's initialiser list and is reparented
    // here, so the group owns it; stretch 1 gives it all the width the button column leaves.
    auto* group = new QGroupBox(parent);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(8, 18, 8, 8);
    grid->setParent(group);
    layout->addWidget(grid, 1);
    if (!buttons.empty()) {
        auto* column = new QVBoxLayout;
        for (QPushButton* button : buttons) {
            button->setParent(group);
            button->setMinimumWidth(120);
            column->addWidget(button);
        }
        // The stretch holds the buttons at the top of the column, however tall the grid grows.
        column->addStretch();
        layout->addSpacing(16);
        layout->addLayout(column);
    }
    return group;
}

} // namespace

// Each model reads its rows through a lambda on the core, so a model's Refresh shows whatever the
// core holds at that moment; the core must outlive this window.
CFireServerDlg::CFireServerDlg(CFireServerCore& core, int port, QWidget* parent)
    : QDialog(parent)
    , m_core(core)
    , m_nPort(port)
    , m_linkGrid(new QTableView)
    , m_clientGrid(new QTableView)
    , m_logGrid(new QTableView)
    , m_linkModel(new ServerGridModel([&core]() -> const std::vector<GridRow>& { return core.LinkGridRows(); }, this))
    , m_clientModel(
          new ServerGridModel([&core]() -> const std::vector<GridRow>& { return core.ClientGridRows(); }, this))
    , m_logModel(new ServerGridModel([&core]() -> const std::vector<GridRow>& { return core.RealTimeLogRows(); }, this))
    , m_linkStart(makeButton(QStringLiteral("linkStartButton"), this))
    , m_linkTest(makeButton(QStringLiteral("linkTestButton"), this))
    , m_linkConfig(makeButton(QStringLiteral("linkConfigButton"), this))
    , m_serverStart(makeButton(QStringLiteral("serverStartButton"), this))
    , m_serverTest(makeButton(QStringLiteral("serverTestButton"), this))
    , m_userConfig(makeButton(QStringLiteral("userConfigButton"), this))
    , m_language(makeButton(QStringLiteral("languageButton"), this))
    , m_changePassword(makeButton(QStringLiteral("changePasswordButton"), this))
    , m_background(makeButton(QStringLiteral("backgroundButton"), this))
    , m_exit(makeButton(QStringLiteral("exitButton"), this))
    , m_designer(makeButton(QStringLiteral("designerButton"), this))
    , m_definingTool(makeButton(QStringLiteral("definingToolButton"), this))
    , m_statusText(new QLineEdit(this))
    , m_trayIconLabel(new QLabel(this))
    , m_aboutAction(new QAction(this))
    , m_clientTexts(new CClientTextWindow(this))
{
    setObjectName(QStringLiteral("CFireServerDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    setWindowIcon(qor::serverIcon(0));
    m_linkGrid->setObjectName(QStringLiteral("linkGrid"));
    m_clientGrid->setObjectName(QStringLiteral("clientGrid"));
    m_logGrid->setObjectName(QStringLiteral("logGrid"));
    m_linkGrid->setModel(m_linkModel);
    m_clientGrid->setModel(m_clientModel);
    m_logGrid->setModel(m_logModel);

    m_linkGroup = makeGridGroup(m_linkGrid, { m_linkStart, m_linkTest, m_linkConfig }, this);
    m_clientGroup = makeGridGroup(m_clientGrid, { m_serverStart, m_serverTest, m_userConfig }, this);
    m_logGroup = makeGridGroup(m_logGrid, {}, this);
    // The log group has no buttons, so its margins are overridden to drop the 8-pixel sides that
    // makeGridGroup set.
    m_logGroup->layout()->setContentsMargins(0, 20, 0, 0);

    // Present in the layout but never shown: the link status text, the
    // animated icon and the buttons that start the other programs.
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setReadOnly(true);
    m_statusText->hide();
    m_trayIconLabel->setObjectName(QStringLiteral("trayIconLabel"));
    m_trayIconLabel->hide();
    m_designer->setText(QStringLiteral("QorGraphDef"));
    m_definingTool->setText(QStringLiteral("QorDef"));
    m_designer->hide();
    m_definingTool->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_language);
    bottom->addWidget(m_changePassword);
    bottom->addStretch();
    bottom->addWidget(m_statusText);
    bottom->addWidget(m_trayIconLabel);
    bottom->addWidget(m_designer);
    bottom->addWidget(m_definingTool);
    bottom->addWidget(m_background);
    bottom->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_linkGroup, 2);
    layout->addWidget(m_clientGroup, 2);
    layout->addWidget(m_logGroup, 3);
    layout->addLayout(bottom);

    // Link Start and Test stay disabled until the core calls SetLinkButtons after a row is chosen;
    // Send Test waits for UpdateServerButtons to see the port listening.
    m_linkStart->setEnabled(false);
    m_linkTest->setEnabled(false);
    m_serverTest->setEnabled(false);
    m_background->setDefault(true);

    connect(m_linkStart, &QPushButton::clicked, this, &CFireServerDlg::OnStartStopLink);
    connect(m_linkTest, &QPushButton::clicked, this, &CFireServerDlg::OnTestLink);
    connect(m_linkConfig, &QPushButton::clicked, this, &CFireServerDlg::OnConfigLinks);
    connect(m_serverStart, &QPushButton::clicked, this, &CFireServerDlg::OnStartStopServer);
    connect(m_serverTest, &QPushButton::clicked, this, &CFireServerDlg::OnSendTestMessage);
    connect(m_userConfig, &QPushButton::clicked, this, &CFireServerDlg::OnConfigUsers);
    connect(m_language, &QPushButton::clicked, this, &CFireServerDlg::OnLanguageSet);
    connect(m_changePassword, &QPushButton::clicked, this, &CFireServerDlg::OnChangePassword);
    connect(m_background, &QPushButton::clicked, this, &CFireServerDlg::OnBackground);
    connect(m_exit, &QPushButton::clicked, this, &CFireServerDlg::OnExitSystem);
    connect(m_designer, &QPushButton::clicked, this, &CFireServerDlg::OnStartDesigner);
    connect(m_definingTool, &QPushButton::clicked, this, &CFireServerDlg::OnStartDefiningTool);
    // The model's row 0 is link 1, because the core keeps 0 for "no link" (a header click).
    connect(m_linkGrid, &QTableView::clicked, this, &CFireServerDlg::OnLinkGridClicked);
    // The header row is row 0: it selects no link.
    connect(m_linkGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int) { m_core.OnLinkRowSelected(0); });

    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    m_aboutAction->setText(QStringLiteral(" QorFireServer(&A)..."));
    connect(m_aboutAction, &QAction::triggered, this, &CFireServerDlg::OnAbout);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(m_aboutAction);

    // Every 500 ms tick hands control to the core's OnTimer, which only runs once FinishInit has
    // started the timer.
    m_timer.setInterval(TimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_core.OnTimer(); });

    InitControls();
    UpdateLanguageButton();
    // The window is sized from dialog units of 371 by 233, but never below 700 by 580 pixels: if
    // the units convert to 650 by 600, the size is 700 by 600.
    const QSize units = qor::dialogUnitsToPixels(*this, 371, 233);
    resize(std::max(units.width(), 700), std::max(units.height(), 580));
    // The core is handed its view last, after every widget and model exists, so no callback can
    // reach a half-built window.
    m_core.SetView(this);
}

CFireServerDlg::~CFireServerDlg()
{
    // The timer stops first, so no OnTimer reaches the core while the window is being torn down.
    m_timer.stop();
    // Another window may have taken the core over already.
    if (&m_core.View() == this)
        m_core.SetView(nullptr);
}

void CFireServerDlg::InitControls()
{
    // Called from the constructor, from OnInitDialog and after a language change, so every caption
    // is read again from the current language texts.
    setWindowTitle(gc_StrFrmCaption);
    m_linkGroup->setTitle(gc_StrCommuWithFACP);
    m_clientGroup->setTitle(gc_StrCommuWithClient);
    m_logGroup->setTitle(mc_StrRealTimeLog);
    m_background->setText(mc_StrBackground);
    m_exit->setText(mc_StrExitSys);
    m_changePassword->setText(mc_StrChangePWD);
    m_linkTest->setText(mc_StrTest);
    m_linkConfig->setText(mc_StrConfig);
    m_linkStart->setText(mc_StrStart);
    m_userConfig->setText(mc_StrConfig);
    m_serverTest->setText(mc_StrTest);
    m_language->setText(mc_StrLangSet);
    UpdateServerButtons();

    m_linkModel->SetHeaders({ mc_StrFACPAddress, mc_StrFACPType, mc_StrSerialPort, mc_StrStatus });
    m_clientModel->SetHeaders({ mc_StrUserID, mc_StrUserName, mc_StrType, mc_StrPrivilege, mc_StrStatus });
    m_logModel->SetHeaders({ mc_StrSource, mc_StrTime, mc_StrType, mc_StrMessage });
    // Column widths are given in header order, one per header set above.
    SetUpServerGrid(*m_linkGrid, { 100, 100, 100, 100 });
    SetUpServerGrid(*m_clientGrid, { 0, 90, 55, 125, 160 });
    SetUpServerGrid(*m_logGrid, { 80, 120, 110, 210 });
    m_logGrid->horizontalHeader()->setStretchLastSection(true);
    // The tray exists only after OnInitDialog, so a call made by the constructor skips this; a
    // later language change cuts the new tip to the tray buffer.
    if (m_tray)
        m_tray->setToolTip(qor::cutToBuffer(gc_StrTaskBarTips, TrayTipBuffer));
}

void CFireServerDlg::OnInitDialog(const qor::DataSource& source)
{
    InitControls();
    // The host name is cut to the computer-name buffer before the core keeps it.
    m_core.m_strComputerName = qor::cutToBuffer(QSysInfo::machineHostName(), ComputerNameBuffer);

    // The !m_tray test keeps a repeated OnInitDialog from adding a second tray icon; without a
    // system tray, HideToTray minimises the window instead.
    if (!m_tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(qor::serverIcon(0), this);
        m_tray->setToolTip(qor::cutToBuffer(gc_StrTaskBarTips, TrayTipBuffer));
        auto* menu = new QMenu(this);
        menu->addAction(m_aboutAction);
        m_tray->setContextMenu(menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A single click (Trigger) or a double click brings the window back; the context menu
            // click is left to the menu.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                ShowFromTray();
        });
        m_tray->show();
    }
    m_trayIconLabel->setPixmap(qor::serverIcon(0).pixmap(32, 32));

    // The window is up meanwhile: its real-time log tells the tries.
    QPointer<CFireServerDlg> self(this);
    // The database opens later, so the window may be gone by the time the callback runs; the
    // QPointer is null then, and FinishInit is skipped.
    m_core.OpenDatabase(source, [self] {
        if (self)
            self->FinishInit();
    });
}

void CFireServerDlg::FinishInit()
{
    // On a load failure, initDone(false) is sent and the timer never starts, so the grids stay
    // empty and the port stays closed.
    if (!m_core.LoadServerInfo(m_core.m_strConfigPath)) {
        qor::MessageBox(mc_StrLoadServerInfoFail, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONERROR, this);
        emit initDone(false);
        return;
    }
    m_core.FillLinkGrid();
    m_core.FillClientGrid();
    // Not listening yet, so no password is asked.
    OnStartStopServer();
    UpdateLanguageButton();
    // The timer starts only on this path, after the configuration has loaded and the grids are
    // filled.
    m_timer.start();
    emit initDone(true);
}

void CFireServerDlg::UpdateLanguageButton()
{
    // Only a choice between two languages or more is worth the dialog.
    m_language->setEnabled(
        qor::languageChoiceAvailable(qor::programPath(QString::fromLatin1(qor::paths::LanguageDir))));
}

void CFireServerDlg::UpdateServerButtons()
{
    // Users can only be configured while the port is closed, and a test message can only be sent
    // while it listens; the text follows the core's state, not the button that was pressed.
    const bool listening = m_core.IsListening();
    m_serverStart->setText(listening ? mc_StrStop : mc_StrStart);
    m_userConfig->setEnabled(!listening);
    m_serverTest->setEnabled(listening);
}

void CFireServerDlg::OnStartStopServer()
{
    // The core toggles listening; the buttons and client grid are refreshed afterwards from what
    // the core reports.
    m_core.StartStopServer(m_nPort);
    UpdateServerButtons();
    m_core.FillClientGrid();
}

void CFireServerDlg::OnStartStopLink()
{
    m_core.StartStopLink(true);
}

void CFireServerDlg::OnTestLink()
{
    m_core.OnTestLink();
}

void CFireServerDlg::OnLinkGridClicked(const QModelIndex& index)
{
    // A click on the third data row (row index 2) selects link 3.
    if (index.isValid())
        m_core.OnLinkRowSelected(index.row() + 1);
}

void CFireServerDlg::OnConfigLinks()
{
    const auto& links = m_core.m_info.m_arrLinks;
    // A started link blocks the dialog before any password is asked.
    if (std::any_of(links.begin(), links.end(), [](const auto& link) { return link->m_bStarted; })) {
        qor::MessageBox(mc_StrStopFACP, gc_StrFrmCaption, qor::MB_OK, this);
        return;
    }
    if (!VerifyPassword())
        return;
    CComSettingDlg dialog(m_core, this);
    qor::runDialog(dialog);
    // The grid is refilled whatever the dialog returned, since it saves after each change.
    m_core.FillLinkGrid();
}

void CFireServerDlg::OnConfigUsers()
{
    if (!VerifyPassword())
        return;
    CUsersDlg dialog(m_core, this);
    qor::runDialog(dialog);
    m_core.FillClientGrid();
}

void CFireServerDlg::OnChangePassword()
{
    if (!VerifyPassword())
        return;
    CPasswordDlg dialog(m_core.m_info, qor::PasswordMode::Change, false, this);
    if (qor::runDialog(dialog) != QDialog::Accepted)
        return;
    // The new password is set in the configuration and then written to the file.
    m_core.m_info.SetAdminPassword(dialog.Password());
    m_core.SaveServerInfo();
}

void CFireServerDlg::OnSendTestMessage()
{
    CSendTestMsgDlg dialog(this);
    if (qor::runDialog(dialog) != QDialog::Accepted)
        return;
    // A text message carrying the single typed string goes to every connected client.
    CNetMessage message(qor::proto::MSG_TEXT);
    message.AddValue(dialog.Text());
    m_core.SendToAllClients(message);
}

void CFireServerDlg::OnLanguageSet()
{
    CLanguageSetDlg dialog(this);
    if (qor::runDialog(dialog) == QDialog::Accepted)
        LoadLanguageStrings(dialog.Choice().file);
    // Captions and grids are refreshed even when the dialog was cancelled.
    InitControls();
    m_core.FillLinkGrid();
    m_core.FillClientGrid();
}

void CFireServerDlg::OnBackground()
{
    HideToTray();
}

void CFireServerDlg::HideToTray()
{
    // A tray that was created but is not visible counts as no tray, so the window is minimised
    // rather than lost.
    if (m_tray && m_tray->isVisible())
        hide();
    else
        showMinimized();
}

void CFireServerDlg::ShowFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void CFireServerDlg::closeEvent(QCloseEvent* event)
{
    // Only after the exit has run does closing the window really close it; before that, the close
    // button hides it into the tray.
    if (m_bExited) {
        event->accept();
        return;
    }
    event->ignore();
    HideToTray();
}

void CFireServerDlg::OnExitSystem()
{
    // A second Exit System, from Escape or the button, does nothing once the exit has run.
    if (m_bExited)
        return;
    // A signal to end may arrive while a prompt is open; the exit has run
    // then, and this one goes no further.
    if (qor::MessageBox(mc_StrSureToExit, gc_StrFrmCaption, qor::MB_YESNO | qor::MB_ICONQUESTION, this) != qor::IDYES
        || m_bExited)
        return;
    CPasswordDlg prompt(m_core.m_info, qor::PasswordMode::Verify, true, this);
    if (qor::runDialog(prompt) != QDialog::Accepted || m_bExited)
        return;
    // The tick is read before the prompt goes out of scope and is copied into the callback that
    // Shutdown runs.
    const bool dontRun = prompt.DontRunTicked();
    m_timer.stop();
    // The configuration is saved first, then the start-up entry is dealt
    // with, and only then do the clients and panels go.
    m_core.Shutdown([dontRun] {
        // The box says "Don't auto run next time": ticked removes the
        // start-up entry, unticked keeps it.
        if (dontRun)
            qor::clearStartupValue();
        else
            qor::writeStartupValue(QCoreApplication::applicationFilePath());
    });
    // FinishExit runs after Shutdown returns, so exitDone is sent only once the core's work is
    // done.
    FinishExit();
}

void CFireServerDlg::ExitWithoutPrompts()
{
    if (m_bExited)
        return;
    m_timer.stop();
    m_core.Shutdown();
    FinishExit();
    // A message or prompt still open has nobody left to answer it; closing
    // it lets the start-up or the button that opened it return.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}

void CFireServerDlg::FinishExit()
{
    // Set first, so prompts still open see the exit on return and every later action stops early.
    m_bExited = true;
    if (m_tray) {
        m_tray->hide();
        // The tray icon is hidden and deleted, so no icon stays behind once the program ends.
        delete m_tray;
        m_tray = nullptr;
    }
    m_clientTexts->hide();
    hide();
    emit exitDone();
}

void CFireServerDlg::OnAbout()
{
    CAboutDlg dialog(this);
    qor::runDialog(dialog);
}

void CFireServerDlg::StartBesideServer(const QString& program, const QStringList& arguments)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(program);
    // The program must exist beside the server and be executable, and it is started detached in
    // the program folder; if either step fails, the path is shown instead.
    if (QFileInfo(path).isExecutable() && QProcess::startDetached(path, arguments, qor::programFolder()))
        return;
    qor::MessageBox(QStringLiteral("%1 is not installed beside the server (%2).").arg(program, path), gc_StrFrmCaption,
        qor::MB_OK | qor::MB_ICONINFORMATION, this);
}

void CFireServerDlg::OnStartDesigner()
{
    // The designer works in the server's program folder: its database, and
    // the Project/Server folder that Issue fills.
    StartBesideServer(QStringLiteral("QorGraphDef"), { QStringLiteral("--home"), qor::programFolder() });
}

void CFireServerDlg::OnStartDefiningTool()
{
    StartBesideServer(QStringLiteral("QorDef"));
}

QString CFireServerDlg::StatusText() const
{
    return m_statusText->text();
}

void CFireServerDlg::GridChanged(ServerGrid grid)
{
    // Called by the core after it changes a row list; only the named grid's model is refreshed.
    switch (grid) {
    case ServerGrid::Links:
        m_linkModel->Refresh();
        break;
    case ServerGrid::Clients:
        m_clientModel->Refresh();
        // The client port may have opened on a later try.
        UpdateServerButtons();
        break;
    case ServerGrid::RealTimeLog:
        m_logModel->Refresh();
        // The log is scrolled to its last row, so the newest entry stays in view.
        m_logGrid->scrollToBottom();
        break;
    }
}

void CFireServerDlg::SetLinkButtons(bool enabled, bool started)
{
    m_linkStart->setEnabled(enabled);
    m_linkStart->setText(started ? mc_StrStop : mc_StrStart);
    // Test is enabled only for a selected link that is started.
    m_linkTest->setEnabled(enabled && started);
}

void CFireServerDlg::SetStatusText(const QString& text)
{
    m_statusText->setText(text);
}

void CFireServerDlg::TrayAnimateIcon()
{
    // The index steps through the server icons and wraps to 0 after the last one.
    m_nTrayIcon = (m_nTrayIcon + 1) % qor::ServerIconCount;
    const QIcon icon = qor::serverIcon(m_nTrayIcon);
    if (m_tray)
        m_tray->setIcon(icon);
    m_trayIconLabel->setPixmap(icon.pixmap(32, 32));
}

void CFireServerDlg::ShowClientText(const QString& account, const QString& text)
{
    const ClientTextQueue::Added added = m_clientTexts->AddText(account, text);
    // Without a display the lines go to standard error as well, as
    // printable text: those the window keeps, and the first that says
    // texts were dropped, so a flood of texts is not a flood of lines.
    if (!qor::hasDisplay() && added != ClientTextQueue::Added::Dropped)
        qor::printLine(stderr, m_clientTexts->LastLine());
}

bool CFireServerDlg::VerifyPassword()
{
    // Once the exit has run no password is asked, and the action that wanted one is refused.
    if (m_bExited)
        return false;
    CPasswordDlg prompt(m_core.m_info, qor::PasswordMode::Verify, false, this);
    return qor::runDialog(prompt) == QDialog::Accepted;
}
