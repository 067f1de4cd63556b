#pragma once

// The server's table as a client of its own reads it: a login of another
// account over a socket of its own, the whole device stream it is sent (the
// device records, then the group isolations) up to the stream's end, and
// the logout. What the monitoring client shows is checked against it.

#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace alarmpath {

struct ServerTable {
    // "panel:id" of every device record, with its status.
    std::map<QString, short> devices;
    // "panel:pattern" of every group isolation, with its code.
    std::map<QString, short> groups;

    // "panel:id" of the devices isolated on their own and of the group
    // isolations, sorted: what the disable list lists.
    QStringList isolations() const
    {
        QStringList out;
        for (const auto& [key, status] : devices) {
            if (status & 0x200)
                out << key;
        }
        for (const auto& [key, code] : groups)
            out << key;
        out.sort();
        return out;
    }
    // The records with any of the status bits.
    int count(short bits) const
    {
        int n = 0;
        for (const auto& [key, status] : devices)
            n += (status & bits) ? 1 : 0;
        return n;
    }
};

// Logs in as `user` (an account of the QorAPI kind) and reads the stream to
// its end; nothing when the login is refused for its credentials or the
// stream does not end in time. A refusal about the moment (the server busy,
// the account's logins spent for now) is tried again a second later, as
// the client library does.
inline std::optional<ServerTable> readServerTable(
    quint16 port, const QString& user, const QString& password, std::chrono::milliseconds patience)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + patience;
    for (;;) {
        QTcpSocket socket;
        MessageDecoder decoder;
        ServerTable table;
        bool ended = false;
        bool failed = false;
        bool forNow = false;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
            decoder.Append(socket.readAll());
            CNetMessage m;
            MessageDecoder::Result result;
            while ((result = decoder.Next(m)) == MessageDecoder::Result::Message) {
                if (m.GetId() == qor::proto::MSG_LOGIN_REPLY) {
                    QString answer;
                    m.GetValue(0, answer);
                    if (answer != QLatin1String(qor::proto::LOGIN_CONNECTED)) {
                        int kind = qor::proto::LOGIN_REFUSAL_CREDENTIALS;
                        m.GetValue(2, kind);
                        forNow = kind == qor::proto::LOGIN_REFUSAL_MOMENT;
                        failed = true;
                    }
                } else if (m.GetId() == qor::proto::MSG_DEVICE_STATE) {
                    short panel = 0;
                    short status = 0;
                    QString id;
                    QString zone;
                    m.GetValue(0, panel);
                    m.GetValue(1, id);
                    m.GetValue(3, status);
                    m.GetValue(5, zone);
                    const QString key = QStringLiteral("%1:%2").arg(panel).arg(id);
                    if (zone == QLatin1String("star"))
                        table.groups[key] = status;
                    else
                        table.devices[key] = status;
                } else if (m.GetId() == qor::proto::MSG_SYSTEM_STATUS) {
                    short type = 0;
                    long value = -1;
                    m.GetValue(1, type);
                    m.GetValue(2, value);
                    ended = ended || (type == qor::proto::SYSEVT_DEVICE_COUNT && value == 0);
                }
            }
            failed = failed || result == MessageDecoder::Result::Error;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        CNetMessage login(qor::proto::MSG_LOGIN);
        login.AddValue(user);
        login.AddValue(password);
        login.AddValue(QStringLiteral("QorAPI"));
        login.AddValue(QStringLiteral("table-reader"));
        socket.write(login.Encode());
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        qortest::waitUntil([&] { return ended || failed; }, std::max(left, milliseconds(0)));
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
        if (ended && !failed)
            return table;
        if (!forNow || steady_clock::now() + seconds(1) >= deadline)
            return std::nullopt;
        qortest::spinFor(seconds(1));
    }
}

} // namespace alarmpath
