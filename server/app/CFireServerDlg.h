#pragma once

#include "FireDatabase.h"
#include "IServerView.h"

#include <QDialog>
#include <QSystemTrayIcon>
#include <QTimer>

class CClientTextWindow;
class CFireServerCore;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class ServerGridModel;

// The server's main window: the panels, clients and real-time log grids
// over the rows the core keeps, the buttons that drive the core, the tray
// icon, and the Exit System sequence. It is the core's view.
class CFireServerDlg : public QDialog, public IServerView
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 500;

    CFireServerDlg(CFireServerCore& core, int port, QWidget* parent = nullptr);
    ~CFireServerDlg() override;

    // The window's start-up: texts, tray icon, then the database (tried
    // again until it opens), and once it is open the configuration, grids,
    // listening and the timer; initDone tells the end. A failure of the
    // configuration is shown and leaves the window up without listening and
    // timer.
    void OnInitDialog(const qor::DataSource& source = qor::DataSource::fromRegistry());
    // Applies the language texts to every caption and grid header.
    void InitControls();

    // ---- Buttons ---------------------------------------------------------
    void OnStartStopServer();
    void OnStartStopLink();
    void OnTestLink();
    void OnConfigLinks();
    void OnConfigUsers();
    void OnChangePassword();
    void OnSendTestMessage();
    void OnLanguageSet();
    void OnBackground();
    void OnExitSystem();
    void OnAbout();
    // The hidden buttons: the designer and the outside defining tool,
    // started from the server's own folder.
    void OnStartDesigner();
    void OnStartDefiningTool();
    // A tray click, or a later start of the program.
    void ShowFromTray();
    // The end of the program without a person to ask (a signal to end):
    // the Exit System work without prompts.
    void ExitWithoutPrompts();

    // ---- IServerView -----------------------------------------------------
    void GridChanged(ServerGrid grid) override;
    void SetLinkButtons(bool enabled, bool started) override;
    void SetStatusText(const QString& text) override;
    void TrayAnimateIcon() override;
    void ShowClientText(const QString& account, const QString& text) override;
    bool VerifyPassword() override;

    // ---- State shown, for tests -------------------------------------------
    bool IsTimerRunning() const { return m_timer.isActive(); }
    int TrayIconIndex() const { return m_nTrayIcon; }
    QSystemTrayIcon* TrayIcon() const { return m_tray; }
    bool HasExited() const { return m_bExited; }
    QString StatusText() const;
    CClientTextWindow* ClientTextWindow() const { return m_clientTexts; }
    QTableView* LinkGrid() const { return m_linkGrid; }
    QTableView* ClientGrid() const { return m_clientGrid; }
    QTableView* LogGrid() const { return m_logGrid; }
    ServerGridModel* LinkModel() const { return m_linkModel; }
    ServerGridModel* ClientModel() const { return m_clientModel; }
    ServerGridModel* LogModel() const { return m_logModel; }
    QPushButton* LinkStartButton() const { return m_linkStart; }
    QPushButton* LinkTestButton() const { return m_linkTest; }
    QPushButton* LinkConfigButton() const { return m_linkConfig; }
    QPushButton* ServerStartButton() const { return m_serverStart; }
    QPushButton* ServerTestButton() const { return m_serverTest; }
    QPushButton* UserConfigButton() const { return m_userConfig; }
    QPushButton* LanguageButton() const { return m_language; }
    QPushButton* ChangePasswordButton() const { return m_changePassword; }
    QPushButton* BackgroundButton() const { return m_background; }
    QPushButton* ExitButton() const { return m_exit; }
    QPushButton* DesignerButton() const { return m_designer; }
    QPushButton* DefiningToolButton() const { return m_definingTool; }

    // Enter is Background; Escape is Exit System.
    void accept() override { OnBackground(); }
    void reject() override { OnExitSystem(); }

signals:
    // Exit System ran to its end: the program ends.
    void exitDone();
    // The start-up after the database opened ran: true when it went through.
    void initDone(bool started);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FinishInit();
    void UpdateServerButtons();
    void UpdateLanguageButton();
    void OnLinkGridClicked(const QModelIndex& index);
    void StartBesideServer(const QString& program, const QStringList& arguments = {});
    // Hides into the tray; without a tray the window is minimised instead,
    // so it can always be found again.
    void HideToTray();
    void FinishExit();

    CFireServerCore& m_core;
    int m_nPort;
    QTimer m_timer;
    QSystemTrayIcon* m_tray = nullptr;
    int m_nTrayIcon = 0;
    bool m_bExited = false;

    QGroupBox* m_linkGroup;
    QGroupBox* m_clientGroup;
    QGroupBox* m_logGroup;
    QTableView* m_linkGrid;
    QTableView* m_clientGrid;
    QTableView* m_logGrid;
    ServerGridModel* m_linkModel;
    ServerGridModel* m_clientModel;
    ServerGridModel* m_logModel;
    QPushButton* m_linkStart;
    QPushButton* m_linkTest;
    QPushButton* m_linkConfig;
    QPushButton* m_serverStart;
    QPushButton* m_serverTest;
    QPushButton* m_userConfig;
    QPushButton* m_language;
    QPushButton* m_changePassword;
    QPushButton* m_background;
    QPushButton* m_exit;
    QPushButton* m_designer;
    QPushButton* m_definingTool;
    QLineEdit* m_statusText;
    QLabel* m_trayIconLabel;
    QAction* m_aboutAction;
    CClientTextWindow* m_clientTexts;
};
