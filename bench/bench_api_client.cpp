// One API client of bench_api_fanout, a host of the client library as a
// client program is: libQorFireApi loaded from beside this program, the
// control made by its class id through the host helpers, its events taken
// by an advised sink. It connects to the server with the account whose
// password is the first line of its standard input, and writes to standard
// output, a line each:
//   connected | refused            the login's outcome, as the control tells it
//   <ns> <panel> <device> <status>  every device event, <ns> the steady clock
//                                   (CLOCK_MONOTONIC) when the sink had it
// It ends when its standard input closes or the connection is lost.
//   bench_api_client --server HOST:PORT --user NAME
// Its current folder is its own: the control keeps its project there.

#include "BenchOptions.h"
#include "CFireApiEventSink.h"
#include "FireApiCodes.h"
#include "FireApiHost.h"
#include "IQorFireApiCtl.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

class Sink : public CFireApiEventSink
{
public:
    HRESULT OnFireSystemEvent(short, short type, std::int32_t value) override
    {
        using namespace qor::fireapi;
        if (type != EVENT_CONNECTION)
            return qor::com::S_OK;
        if (value == CONN_CONNECTED || value == CONN_LOGIN_REFUSED) {
            std::printf("%s\n", value == CONN_CONNECTED ? "connected" : "refused");
            std::fflush(stdout);
        } else if (connectedOnce && value < PANEL_LINK_STOPPED) {
            // Any other code of the control's own connection after the
            // login: the session is lost.
            QCoreApplication::exit(3);
        }
        connectedOnce = connectedOnce || value == CONN_CONNECTED;
        return qor::com::S_OK;
    }
    HRESULT OnFireDeviceEvent(short panel, const QString& device, const QString&, short status, const QString&,
        const QString&, const QString&, short) override
    {
        const long long ns
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
        std::printf("%lld %d %s %d\n", ns, int(panel), qPrintable(device), int(status));
        std::fflush(stdout);
        return qor::com::S_OK;
    }

private:
    bool connectedOnce = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_api_client --server HOST:PORT --user NAME   (the password on standard input)",
            { QStringLiteral("server"), QStringLiteral("user") }))
        return *status;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString server = qor::optionValue(args, QStringLiteral("server"));
    const QString user = qor::optionValue(args, QStringLiteral("user"));
    std::string password;
    if (server.isEmpty() || user.isEmpty() || !std::getline(std::cin, password)) {
        std::fprintf(stderr, "usage: bench_api_client --server HOST:PORT --user NAME (password on standard input)\n");
        return 2;
    }

    void* object = nullptr;
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libQorFireApi.so"));
    if (qor::fireapi::CoCreateInstanceFrom(
            library, qor::fireapi::CLSID_QorFireApiCtl, qor::fireapi::IID_IQorFireApiCtl, &object)
        != qor::com::S_OK) {
        std::fprintf(stderr, "bench_api_client: the control could not be made from %s\n", qPrintable(library));
        return 1;
    }
    auto* control = static_cast<IQorFireApiCtl*>(object);
    Sink sink;
    std::uint32_t cookie = 0;
    std::int32_t result = -1;
    if (qor::fireapi::AdviseSink(control, &sink, &cookie, qor::fireapi::DIID__IQorFireApiCtlEvents) != qor::com::S_OK
        || control->ConnectToServer(server, user, QString::fromStdString(password), QString(), 0, &result)
            != qor::com::S_OK
        || result != 0) {
        std::fprintf(stderr, "bench_api_client: the control did not connect\n");
        return 1;
    }

    // The end of standard input ends the client.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    const int status = app.exec();
    control->DisConnectToServer(&result);
    qor::fireapi::UnadviseSink(control, cookie, qor::fireapi::DIID__IQorFireApiCtlEvents);
    control->Release();
    return status;
}
