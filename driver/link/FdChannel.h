#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace qor::facp {

// A non-blocking file descriptor (a serial device, a pseudo-terminal's
// master) served from the event loop: what arrives is handed out through
// received(), what is written waits in a buffer until the descriptor takes
// it. A read or write error, or the other end hanging up, closes the
// channel and emits failed() once. Slots connected to the signals may call
// close(), but must not delete the channel (use deleteLater()).
class FdChannel : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of `fd`, which must be open and non-blocking.
    explicit FdChannel(int fd, QObject* parent = nullptr);
    ~FdChannel() override;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Queues bytes and writes what the descriptor takes now. False when the
    // channel is closed or the write fails now; the channel is then closed
    // without failed(), so that a caller learns of it only from the result.
    bool write(const QByteArray& bytes);
    void close();

    // Treats a read of 0 bytes as data still to come rather than a hang-up
    // (a pseudo-terminal master whose slave is not open yet).
    void setZeroReadIsHangup(bool hangup) { m_zeroReadIsHangup = hangup; }

signals:
    void received(const QByteArray& bytes);
    void failed(const QString& reason);

private:
    void onReadable();
    bool writePending();
    void onWritable();
    void fail(const QString& reason);

    int m_fd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_pending;
    QString m_writeError;
    bool m_zeroReadIsHangup = true;
};

} // namespace qor::facp
