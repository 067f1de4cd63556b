#pragma once

#include "../AlarmFixture.h"
#include "../FakeFireApiCtl.h"
#include "AnsweringDialogs.h"
#include "ClientHomeScope.h"
#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "ScreenDialogs.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace widgettest {

using namespace qor::monitor;

// The monitoring client made through MonitorClient, the way the program
// makes it, over a project built in memory and in a program folder of its
// own. Message boxes are answered with `answer` and their texts kept in
// `messages`; the login and the re-confirmation are answered through
// `dialogs`. What the client and the tests change of the process (the
// program folder, the message-box handler, quitting on the last window) is
// put back when the test ends.
class ClientFixture : public ::testing::Test
{
protected:
    ClientFixture() { fake.createResult = qor::com::REGDB_E_CLASSNOTREG; }
    void TearDown() override
    {
        client.reset();
        window = nullptr;
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // The client over the project as the test has built it so far, its
    // re-confirmation timed by `now`. The program's ends are kept in `exits`,
    // their statuses in order.
    void makeClient() { makeClient(dialogs); }
    // The same, with the dialogs put before the operator by `opener`.
    void makeClient(DialogOpener& opener)
    {
        client = std::make_unique<MonitorClient>(
            state(), texts, [this](IQorFireApiCtl** pp) { return fake.Create(pp); }, opener, [this] { return now; },
            [this](int status) { exits.push_back(status); });
        window = &client->window();
    }
    // The operator's entry accepted just now, as the confirmation dialog
    // tells the gate: commands pass unasked until `now` has moved a minute
    // on or a new login came.
    void confirmed() { client->gate().Accept(); }
    // The main window shown at the size the tests' layouts assume.
    void showWindow()
    {
        window->resize(1000, 700);
        window->show();
    }
    // The client's control is `fake`, which records every call; until a test
    // uses it, it is a control that is not registered.
    void useFakeControl() { fake.createResult = qor::com::S_OK; }

    MonitorState& state() { return project.state; }

    FrmMainLogic& logic() { return window->logic(); }

    // The program folder and the message boxes, put back after the client
    // has gone.
    ClientHomeScope home;
    QTemporaryDir& dir = home.dir;
    QStringList& messages = home.messages;
    int& answer = home.answer;
    FakeFireApiCtl fake;
    AnsweringDialogs dialogs;
    // The program's dialogs, for a client made as the program makes it.
    ScreenDialogs screen;
    alarmtest::AlarmProject project { 0 };
    ModLng texts = ModLng::english();
    std::vector<int> exits;
    // The re-confirmation's clock in milliseconds, moved only by the test: a
    // test's outcome never depends on how long it or the process has run.
    // It starts as on a machine that has run for hours, where nothing timed
    // from the clock's zero may pass for recent.
    qint64 now = 10 * 3600 * 1000;
    std::unique_ptr<MonitorClient> client;
    FrmMain* window = nullptr;
};

} // namespace widgettest
