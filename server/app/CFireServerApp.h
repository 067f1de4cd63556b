#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class CFireServerCore;
class CFireServerDlg;
class QSocketNotifier;

namespace qor {
class SingleInstance;
}

// The server program: its start-up checks in order, then the main window,
// then the event loop until Exit System (or a signal to end) has run.
//
//   QorFireServer [--home DIR] [--port N] [-RegServer | -UnregServer]
class CFireServerApp : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 5999;

    // arguments: the program's arguments, the program itself first.
    explicit CFireServerApp(const QStringList& arguments, QObject* parent = nullptr);
    ~CFireServerApp() override;

    // Start-up up to the main window. True: the window is up and the event
    // loop should run; false: the program ends with ExitCode().
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }
    // InitInstance, then the event loop; the program's exit code.
    int Run();

    int Port() const { return m_nPort; }
    CFireServerDlg* MainWindow() const { return m_pDlg.get(); }
    CFireServerCore* Core() const { return m_pCore.get(); }

    // The port of --port N (default 5999); -1 when the value is not a port.
    static int PortFromArguments(const QStringList& arguments);

    // The usage after --help (0), or the refusal of a command line the server
    // does not take (2), printed; nothing when it is to start. main asks
    // before the application object is made, so neither needs a display.
    static std::optional<int> CommandLineEnd(const QStringList& arguments);

private:
    void CatchEndSignals();

    QStringList m_arguments;
    int m_nPort = DefaultPort;
    int m_nExitCode = 0;
    std::unique_ptr<qor::SingleInstance> m_pInstance;
    std::unique_ptr<CFireServerCore> m_pCore;
    std::unique_ptr<CFireServerDlg> m_pDlg;
    QSocketNotifier* m_pSignalNotifier = nullptr;
};
