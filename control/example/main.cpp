// A small host of the client API control: logs in to a QorFireServer,
// prints every event, resets a panel and asks for the system log.
//
//   qorfireapi-example --server HOST[:PORT] --user NAME --password-file FILE
//                      [--panel N] [--seconds N]
//
// The control downloads the server's project into Project/Client below the
// folder that is current when the library is loaded: run it in a folder of
// its own. It ends once the log rows have stopped coming (a log query has no
// end mark), or after --seconds (default 60); its exit status is 0 when the
// reset was answered.

#include "CFireApiEventSink.h"
#include "FireApiCodes.h"
#include "FireApiHost.h"
#include "IQorFireApiCtl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTimer>

#include <cstdio>

using namespace qor::com;
using namespace qor::fireapi;

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString connectionText(std::int32_t code)
{
    switch (code) {
    case CONN_CONNECTED:
        return QStringLiteral("logged in");
    case CONN_CLOSED:
        return QStringLiteral("closed");
    case CONN_DROPPED_BY_SERVER:
        return QStringLiteral("dropped by the server");
    case CONN_SERVER_STOPPED:
        return QStringLiteral("server stopped");
    case CONN_SEND_FAILED:
        return QStringLiteral("send failed");
    case CONN_RECEIVE_FAILED:
        return QStringLiteral("receive failed");
    case CONN_LOGIN_REFUSED:
        return QStringLiteral("login refused");
    case CONN_CONNECT_FAILED:
        return QStringLiteral("connect failed");
    case CONN_LOGIN_REFUSED_FOR_NOW:
        return QStringLiteral("login turned away for now, trying again");
    case PANEL_LINK_STOPPED:
        return QStringLiteral("panel link stopped");
    case PANEL_LINK_NO_REPLY:
        return QStringLiteral("panel does not reply");
    case PANEL_LINK_OK:
        return QStringLiteral("panel link OK");
    default:
        return QStringLiteral("other");
    }
}

QString statusText(short status)
{
    QStringList bits;
    const std::pair<short, const char*> names[] = { { DEVICE_STATUS_FIRE, "fire" },
        { DEVICE_STATUS_STARTED, "started" }, { DEVICE_STATUS_ACTION, "action" }, { DEVICE_STATUS_FAULT, "fault" },
        { DEVICE_STATUS_ISOLATED, "isolated" }, { DEVICE_STATUS_RELEASED, "released" } };
    for (const auto& [bit, name] : names)
        if (status & bit)
            bits << QLatin1String(name);
    return bits.isEmpty() ? QStringLiteral("normal") : bits.join(QLatin1Char('+'));
}

// Receives the control's events. Every event comes on the thread that runs
// the event loop, the one that made the control.
class Host : public CFireApiEventSink
{
public:
    Host(IQorFireApiCtl* ctl, int panel)
        : m_ctl(ctl)
        , m_panel(panel)
    {
        m_quiet.setSingleShot(true);
        QObject::connect(&m_quiet, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    }

    bool resetAnswered() const { return m_resetAnswered; }

    HRESULT OnFireSystemEvent(short panel, short type, std::int32_t value) override
    {
        if (type == EVENT_CONNECTION)
            print(
                QStringLiteral("system panel %1 connection %2 (%3)").arg(panel).arg(value).arg(connectionText(value)));
        else if (type == EVENT_PANEL)
            print(QStringLiteral("system panel %1 panel %2").arg(panel).arg(value));
        else if (type == EVENT_DOWNLOAD)
            print(QStringLiteral("system download, %1 KiB to come").arg(value));
        else if (type == EVENT_DEVICE_COUNT)
            print(QStringLiteral("system device stream, %1 records to come").arg(value));
        if (type == EVENT_CONNECTION && value == CONN_LOGIN_REFUSED)
            QCoreApplication::exit(3);
        // Once the login's device stream is complete the host knows every
        // device's state: the time to act.
        if (type == EVENT_DEVICE_COUNT && value == 0 && !m_resetSent) {
            m_resetSent = true;
            std::int32_t result = RESULT_FAILED;
            m_ctl->ResetController(m_panel, &result);
            print(QStringLiteral("sent ResetController(%1): %2").arg(m_panel).arg(result));
        }
        return S_OK;
    }

    HRESULT OnFireDeviceEvent(short panel, const QString& device, const QString& description, short status,
        const QString& typeName, const QString& zone, const QString& loop, short) override
    {
        print(QStringLiteral("device panel %1 %2 %3 [%4] %5 %6 %7")
                  .arg(panel)
                  .arg(device, statusText(status), description, typeName, zone, loop));
        return S_OK;
    }

    HRESULT OnFireCommandEvent(short panel, const QString& text, std::int32_t result) override
    {
        print(QStringLiteral("command panel %1 \"%2\" result %3").arg(panel).arg(text).arg(result));
        if (m_resetSent && !m_resetAnswered) {
            m_resetAnswered = true;
            // The server writes its log rows once a second: ask a little
            // later, so that the reset's row is there.
            QTimer::singleShot(3000, [this] { askForTheLog(); });
        }
        return S_OK;
    }

    HRESULT OnFireSyslogEvent(const QString& user, const QString& action, const QString& content,
        const QString& controller, const QString& time) override
    {
        print(QStringLiteral("syslog %1 | %2 | %3 | %4 | %5").arg(time, user, action, content, controller));
        m_quiet.start(2000);
        return S_OK;
    }

    HRESULT OnBeamInformationEvent(const QString& content) override
    {
        print(QStringLiteral("beam %1").arg(content));
        return S_OK;
    }

private:
    void askForTheLog()
    {
        // The one query shape the server takes; the rows come as events and
        // no mark ends them, so the host waits for them to stop.
        const QDateTime now = QDateTime::currentDateTime();
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QString query = QStringLiteral("select * from syslog where controller='%1' and atime>='%2' and "
                                             "atime<='%3' order by atime")
                                  .arg(m_panel)
                                  .arg(now.addSecs(-3600).toString(format), now.addSecs(60).toString(format));
        std::int32_t result = RESULT_FAILED;
        m_ctl->GetSystemLog(query, &result);
        print(QStringLiteral("sent GetSystemLog: %1").arg(result));
        m_quiet.start(5000);
    }

    IQorFireApiCtl* m_ctl;
    int m_panel;
    bool m_resetSent = false;
    bool m_resetAnswered = false;
    QTimer m_quiet;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* usage = "usage: qorfireapi-example --server HOST[:PORT] --user NAME --password-file FILE [--panel N] "
                        "[--seconds N]\n";
    // Asked for, the usage is the answer; given a line it cannot run (an
    // option it does not know, an argument too many, a login option
    // missing), the reason and the usage.
    const QStringList args = app.arguments();
    const QStringList valued { QStringLiteral("--server"), QStringLiteral("--user"), QStringLiteral("--password-file"),
        QStringLiteral("--panel"), QStringLiteral("--seconds") };
    QHash<QString, QString> values { { QStringLiteral("--panel"), QStringLiteral("1") },
        { QStringLiteral("--seconds"), QStringLiteral("60") } };
    QString refusal;
    for (qsizetype i = 1; i < args.size() && refusal.isEmpty(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!valued.contains(arg))
            refusal = QString::fromLatin1(
                arg.startsWith(QLatin1Char('-')) ? "unknown option \"%1\"" : "unexpected argument \"%1\"")
                          .arg(arg);
        else if (i + 1 == args.size())
            refusal = QStringLiteral("the option %1 needs a value").arg(arg);
        else
            values[arg] = args.at(++i);
    }
    const QString server = values.value(QStringLiteral("--server"));
    const QString user = values.value(QStringLiteral("--user"));
    QFile passwordFile(values.value(QStringLiteral("--password-file")));
    if (refusal.isEmpty() && (server.isEmpty() || user.isEmpty() || !passwordFile.open(QIODevice::ReadOnly)))
        refusal = QStringLiteral("--server, --user and a readable --password-file are needed");
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "qorfireapi-example: %s\n%s", qPrintable(refusal), usage);
        return 2;
    }
    // The first line of the file, so that the password never shows in a
    // process list.
    const QString password = QString::fromUtf8(passwordFile.readLine()).trimmed();
    const int panel = values.value(QStringLiteral("--panel")).toInt();
    const int seconds = values.value(QStringLiteral("--seconds")).toInt();

    // The registered control, else the library this example was built with.
    void* p = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p);
    if (hr == REGDB_E_CLASSNOTREG)
        hr = CoCreateInstanceFrom(QStringLiteral(QORFIREAPI_LIBRARY), CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p);
    if (FAILED(hr)) {
        std::fprintf(stderr, "qorfireapi-example: cannot create the control (0x%08x)\n", unsigned(hr));
        return 1;
    }
    auto* ctl = static_cast<IQorFireApiCtl*>(p);

    Host host(ctl, panel);
    std::uint32_t cookie = 0;
    AdviseSink(ctl, &host, &cookie, DIID__IQorFireApiCtlEvents);
    std::int32_t result = RESULT_FAILED;
    ctl->ConnectToServer(server, user, password, QString(), 0, &result);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "qorfireapi-example: ConnectToServer refused its values\n");
        return 1;
    }
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(4); });
    const int status = app.exec();

    ctl->DisConnectToServer(&result);
    // The close is raised from the event loop once the call has returned:
    // let it come before the sink goes.
    QCoreApplication::processEvents();
    UnadviseSink(ctl, cookie, DIID__IQorFireApiCtlEvents);
    ctl->Release();
    if (status != 0)
        return status;
    return host.resetAnswered() ? 0 : 1;
}
