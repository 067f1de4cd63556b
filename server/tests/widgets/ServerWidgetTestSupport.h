#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// What every window test of the server needs: a program folder, registry
// stand-in and autostart folder of its own, the message boxes captured and
// the dialogs answered by the test.
class CPasswordDlg;

class ServerWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString home(const QString& relative = {}) const;

    // Message boxes shown so far (texts), answered with `answer`.
    QStringList messages;
    int answer = 1; // IDOK

    // The dialogs the code under test runs, answered in order. A dialog with
    // no step left counts as a failure and is cancelled.
    using DialogStep = std::function<int(QDialog&)>;
    std::deque<DialogStep> steps;
    QStringList dialogsRun;

    // A step that types a password into the prompt and presses OK.
    static DialogStep typePassword(const QString& password, bool tickDontRun = true);
    // Waits for the prompt's check to answer: a hash slow on purpose, and
    // slower still in a sanitizer build on a busy machine. False when it
    // never did.
    static bool waitForCheck(const CPasswordDlg& prompt);
    static DialogStep cancel();

    QTemporaryDir dir;
};

class CFireServerCore;

// A window test with a server core of its own, in a Project folder of the
// test's program folder, whose links use the driver plugin of the build.
class ServerCoreWidgetTest : public ServerWidgetTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CFireServerCore> core;
};

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QTcpSocket>

#include <vector>

// A client of the server's protocol on loopback: sends messages and keeps
// every message it receives.
class ProtocolTestClient
{
public:
    ProtocolTestClient();
    bool connectTo(quint16 port);
    void send(const CNetMessage& message);
    // True once a message with that id has arrived and pred holds for it.
    bool waitFor(int id, const std::function<bool(const CNetMessage&)>& pred = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    const CNetMessage* find(int id, const std::function<bool(const CNetMessage&)>& pred = {}) const;

    QTcpSocket socket;
    MessageDecoder decoder;
    std::vector<CNetMessage> received;
};
