#include "CFireServerApp.h"

#include "CFireServerCore.h"
#include "CFireServerDlg.h"
#include "ConsoleLine.h"
#include "EndSignals.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

namespace {

const qor::ProgramOptions& serverOptions()
{
    static const qor::ProgramOptions options { QStringLiteral("QorFireServer"),
        QStringLiteral("usage: QorFireServer [--home DIR] [--port N] [-RegServer | -UnregServer]"),
        { QStringLiteral("home"), QStringLiteral("port") }, {}, 0 };
    return options;
}

} // namespace

CFireServerApp::CFireServerApp(const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_arguments(arguments)
{
}

CFireServerApp::~CFireServerApp()
{
    // The window goes before the core it shows.
    m_pDlg.reset();
    m_pCore.reset();
}

int CFireServerApp::PortFromArguments(const QStringList& arguments)
{
    const QString value = qor::optionValue(arguments, QStringLiteral("port"));
    if (value.isEmpty())
        return DefaultPort;
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

std::optional<int> CFireServerApp::CommandLineEnd(const QStringList& arguments)
{
    // The registration switch is the end of the line; what comes before it
    // is checked like any other command line, before anything is written.
    QStringList options = arguments;
    if (qor::findRegistrationSwitch(options) != qor::RegistrationSwitch::None)
        options.removeLast();
    return serverOptions().endStatus(options);
}

bool CFireServerApp::InitInstance()
{
    if (const std::optional<int> status = CommandLineEnd(m_arguments)) {
        m_nExitCode = *status;
        return false;
    }
    const QStringList arguments = qor::initProgramFolder(m_arguments);
    m_nPort = PortFromArguments(arguments);
    if (m_nPort < 0) {
        qor::printLine(stderr, QStringLiteral("QorFireServer: --port needs a port number from 0 to 65535"));
        qor::printLine(stderr, serverOptions().usage);
        m_nExitCode = 2;
        return false;
    }
    bool written = true;
    if (qor::handleRegistrationSwitch(arguments, &written)) {
        // A script that registers the server must learn when it failed.
        if (!written)
            qor::printLine(stderr, QStringLiteral("QorFireServer: the registry cannot be written"));
        m_nExitCode = written ? 0 : 1;
        return false;
    }

    qor::loadServerLanguage();

    m_pInstance = std::make_unique<qor::SingleInstance>(QString::fromLatin1(qor::ServerAppName));
    if (!m_pInstance->claim()) {
        // The running server was asked to show its window.
        qor::printLine(stderr, QStringLiteral("QorFireServer is running already."));
        m_nExitCode = 0;
        return false;
    }

    if (qor::isDefiningToolRunning()) {
        qor::MessageBox(gc_StrMsgDefIsRun, gc_StrFrmCaption, qor::MB_OK);
        m_nExitCode = 1;
        return false;
    }

    // Failures are not reported: the server runs the same without it.
    qor::writeStartupValue(QCoreApplication::applicationFilePath());

    m_pCore = std::make_unique<CFireServerCore>();
    m_pDlg = std::make_unique<CFireServerDlg>(*m_pCore, m_nPort);
    connect(m_pInstance.get(), &qor::SingleInstance::showRequested, m_pDlg.get(), &CFireServerDlg::ShowFromTray);
    connect(m_pDlg.get(), &CFireServerDlg::exitDone, this, [] { QCoreApplication::quit(); });
    CatchEndSignals();
    // The core tells when the client port listens, and why it does not.
    connect(m_pDlg.get(), &CFireServerDlg::initDone, this, [](bool started) {
        if (!started)
            qor::printLine(stderr, QStringLiteral("QorFireServer is not listening (see the window's messages)."));
    });
    m_pDlg->show();
    m_pDlg->OnInitDialog();
    return true;
}

void CFireServerApp::CatchEndSignals()
{
    m_pSignalNotifier = qor::catchEndSignals(this, [this] {
        if (m_pDlg && !m_pDlg->HasExited())
            m_pDlg->ExitWithoutPrompts();
        else
            QCoreApplication::quit();
    });
}

int CFireServerApp::Run()
{
    if (!InitInstance())
        return m_nExitCode;
    // A signal to end that came while a start-up message was open has
    // done the exit work already; the loop would wait for nothing.
    int code = m_pDlg->HasExited() ? 0 : QCoreApplication::exec();
    // Rows the exit could not keep, or a configuration it could not save,
    // make it a failure a script can see.
    if (code == 0 && (m_pCore->RowsNotKeptAtExit() > 0 || !m_pCore->ConfigSavedAtExit()))
        code = 1;
    m_pDlg.reset();
    m_pCore.reset();
    return code;
}
