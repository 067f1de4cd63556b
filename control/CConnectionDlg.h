#pragma once

#include "CMessageClient.h"
#include "UsbPrinter.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class IFireEventTarget;

// The hidden connection object of a control: logs in, pings every second,
// reconnects with a growing pause (also after a login the server turns away
// for the moment; one refused for its credentials stops the attempts), downloads the project files the server
// sends into the client project folder and turns every server message into
// an event of its control or a message box in the host.
// Never shown; it lives for its timer and its connection.
class CConnectionDlg : public QObject, public CMessageClient
{
public:
    static constexpr int TIMER_INTERVAL_MS = 1000;
    static constexpr int MAX_RETRY_TICK = 30;
    static constexpr int TICK_COUNT_LIMIT = 30000;
    static constexpr int COMPUTER_NAME_SIZE = 55;
    static constexpr int PRINTER_PATH_SIZE = 2048;
    static constexpr int MAX_PRINTERS = qor::MaxUsbPrinters;
    static constexpr int PRINT_TIME_LIMIT_MS = 1000;

    // Results of FindUsbPrinter.
    static constexpr int PRINTER_FOUND = 0;
    static constexpr int PRINTER_NOT_FOUND = 0x20;
    static constexpr int PRINTER_NOT_A_DEVICE = 11;

    // The events of this connection go to target (none: they are dropped).
    explicit CConnectionDlg(IFireEventTarget* target = nullptr);
    ~CConnectionDlg() override;

    void SetEventTarget(IFireEventTarget* target) { m_pEventTarget = target; }

    // The login a connection sends for these values.
    static CNetMessage LoginMessage(const QString& user, const QString& password, const QString& kind);
    const QString& Server() const { return m_strServer; }

    // Stores server and port and starts the one-second timer. The port is
    // kept only: connections use the server's port 5999 unless the server
    // is named "host:port".
    virtual bool StartConnection(const QString& server, int port, QObject* parent = nullptr);
    // Stops the timer and the reconnection and closes the connection.
    void DestroyWindow();
    // DestroyWindow, then deletes the object: at once, or, when one of its
    // callbacks is running (an event handler of the host ended the
    // connection), as soon as that callback has returned.
    void Dispose();

    // One tick of the one-second timer.
    void OnTimer();
    // Turns automatic (re)connection on or off. Turning it on while it was
    // off makes the next tick try at once.
    void SetAutoConnect(bool on);
    bool AutoConnect() const { return m_bAutoConnect; }
    // Tests stop the timer and call OnTimer themselves.
    void SetTimerEnabled(bool on);
    int TickCount() const { return m_nTickCount; }
    // The server answered a login on this connection. Only then is the
    // connection up: a frozen server's kernel still takes connections.
    bool IsLoggedIn() const { return m_bLoggedIn; }
    int RetryTick() const { return m_nRetryTick; }
    // The text of the server's last refusal of a login; empty once a login
    // is taken.
    const QString& RefusalReason() const { return m_strRefusalReason; }

    // USB printer output: printer n is /dev/usb/lp<n>, or the file named by
    // QORFIRE_USB_PRINTER.
    int FindUsbPrinter(int n);
    int FindFirstUsbPrinter();
    // Writes the text and the line ends to the first printer. False when
    // nothing or not everything was written; a write never holds the host
    // for more than PRINT_TIME_LIMIT_MS.
    bool PrintText(const QString& text);
    const QString& PrinterPath() const { return m_szPrinterPath; }

    // Creates the folder and its parents; an error text, empty on success.
    static QString CreateDirectories(const QString& folder);
    static bool DirectoryExists(const QString& path);
    static QString GetLastErrorText(int errorCode);
    // "name@yyyy-MM-dd HH:mm:ss#" for every file of the folder, names in
    // lower case, times local.
    static void BuildClientFileList(const QString& folder, const QString& pattern, QString& out);

    QString m_strUser;
    QString m_strPassword;
    QString m_strClientKind;

protected:
    void OnServerMessage(const CNetMessage& msg) override;
    void OnServerDisconnect(int reason) override;
    void OnServerConnect(bool connected) override;

private:
    class CallbackScope;

    void RaiseConnectionCode(long code);
    void ConnectAttemptFailed();
    // The next attempt waits a second longer than the last, up to
    // MAX_RETRY_TICK, counted from now.
    void PauseLonger();
    void SendLogin();
    void HandleFileTransfer(const CNetMessage& msg);
    std::unique_ptr<QFile> CreateDownloadFile(const QString& path);
    void AbandonDownload();
    void FinishDownload(const QString& timeText);

    IFireEventTarget* m_pEventTarget = nullptr;
    int m_nTickCount = 0;
    bool m_bLoggedIn = false;
    int m_nRetryTick = 1;
    bool m_bAutoConnect = false;
    int m_nPort = 0;
    QString m_strServer;
    QString m_strRefusalReason;
    QString m_strDownloadName;
    // The download is written under a temporary name and moved into place
    // only when it is complete.
    std::unique_ptr<QFile> m_hDownloadFile;
    QString m_szPrinterPath;

    QTimer m_timer;
    int m_nCallbackDepth = 0;
    bool m_bDisposePending = false;
};
