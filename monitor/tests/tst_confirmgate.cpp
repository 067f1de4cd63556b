/*
 * These tests cover ConfirmGate, which runs a command only after a confirmation dialog is accepted
 * and the acceptance is still fresh, and FrmConfirmLogic, the dialog's check of a typed user and
 * password. Pass takes an Ask that shows the dialog and reports through a done callback, then the
 * command and an optional refusal. An accepted entry calls Accept before done(true), and a command
 * that finishes calls CommandDone to restart the count. The acceptance lapses after LifetimeMs on
 * the injected clock, on the 31st WatchTick, or when the login serial changes. The check accepts
 * the logged-in pair, or a supervisor pair stored as hashes in the machine registry, and may
 * answer asynchronously.
 */
#include "ConfirmGate.h"
#include "DialogFixture.h"
#include "FrmConfirmLogic.h"
#include "PasswordCheck.h"
#include "PasswordHash.h"
#include "Registry.h"
#include "SupervisorSettings.h"
#include "TestSupport.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace qor::monitor;

namespace {

// A gate on a clock the test moves, and a dialog stand-in that answers as
// told and counts how often it was asked.
class ConfirmGateTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The logged-in pair and serial that the gate and the entry check compare against.
        state.strCurUser = QStringLiteral("operator");
        state.strCurPasswd = QStringLiteral("fire-1");
        state.nLoginSerial = 1;
    }

    // The dialog: an accepted entry tells the gate, as FrmConfirm does.
    ConfirmGate::Ask dialog(bool accept) { return immediateConfirm(gate, asked, accept); }

    // Runs one gated command; true when it acted.
    bool command(const ConfirmGate::Ask& ask, bool done = true)
    {
        // Only a command that runs during Pass counts; done false skips CommandDone, as Exit does.
        bool acted = false;
        gate.Pass(ask, [&] {
            acted = true;
            if (done)
                gate.CommandDone();
        });
        return acted;
    }

    // As on a machine that has run for hours: the minute must count from
    // the entry and the commands, not from the clock's zero.
    qint64 now = 10 * 3600 * 1000;
    // The clock reads now through this, so a test moves time just by changing now.
    ConfirmGate gate { state, [this] { return now; } };
    int asked = 0;
};

TEST_F(ConfirmGateTest, FirstCommandAsksAndRefusalSendsNothing)
{
    // A refusal leaves the gate asking and keeps timecount at 7. The acceptance that follows
    // clears m_bConfirm, and CommandDone zeroes timecount.
    EXPECT_TRUE(gate.m_bConfirm);
    gate.timecount = 7;
    EXPECT_FALSE(command(dialog(false)));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(gate.m_bconfirmok);
    EXPECT_TRUE(gate.m_bConfirm);
    EXPECT_EQ(gate.timecount, 7);

    EXPECT_TRUE(command(dialog(true)));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(gate.m_bConfirm);
    EXPECT_EQ(gate.timecount, 0);
}

// Five commands 50 s apart each fall inside the lifetime, so one dialog covers them all. A gap of
// LifetimeMs plus one asks again, and the refusing dialog stops the command.
TEST_F(ConfirmGateTest, AcceptedConfirmationLastsWhileCommandsKeepComing)
{
    ASSERT_TRUE(command(dialog(true)));
    // Commands every 50 s: each restarts the minute.
    for (int i = 0; i < 5; ++i) {
        now += 50000;
        EXPECT_TRUE(command(dialog(false))) << i;
    }
    EXPECT_EQ(asked, 1);
    now += ConfirmGate::LifetimeMs + 1;
    EXPECT_FALSE(command(dialog(false)));
    EXPECT_EQ(asked, 2);
}

TEST_F(ConfirmGateTest, ExpiresByElapsedTimeWithoutWatchTicks)
{
    // No connection watch ticks at all (the client is disconnected).
    ASSERT_TRUE(command(dialog(true)));
    // Exactly LifetimeMs is not yet due; one more millisecond is, and IsDue then sets m_bConfirm.
    now += ConfirmGate::LifetimeMs;
    EXPECT_FALSE(gate.IsDue());
    now += 1;
    EXPECT_TRUE(gate.IsDue());
    EXPECT_TRUE(gate.m_bConfirm);
}

TEST_F(ConfirmGateTest, WatchTicksDeclareItDueOnThe31stTick)
{
    // Thirty ticks count timecount to 30 with the confirmation held. The 31st sets m_bConfirm, and
    // the 32nd finds timecount back at 0.
    ASSERT_TRUE(command(dialog(true)));
    for (int tick = 1; tick <= 30; ++tick)
        gate.WatchTick();
    EXPECT_FALSE(gate.m_bConfirm);
    EXPECT_EQ(gate.timecount, 30);
    gate.WatchTick();
    EXPECT_TRUE(gate.m_bConfirm);
    gate.WatchTick();
    EXPECT_EQ(gate.timecount, 0);
    EXPECT_FALSE(command(dialog(false)));
}

TEST_F(ConfirmGateTest, NewLoginInvalidatesTheConfirmation)
{
    ASSERT_TRUE(command(dialog(true)));
    // A changed login serial alone forces a new dialog.
    ++state.nLoginSerial;
    EXPECT_FALSE(command(dialog(false)));
    EXPECT_EQ(asked, 2);
}

TEST_F(ConfirmGateTest, FailsClosed)
{
    struct Case {
        const char* name;
        ConfirmGate::Ask ask;
    };
    // Each case must call the refusal and never the command, and must leave the gate asking and no
    // dialog open. That covers done(true) without Accept, an Ask that throws, and an empty Ask.
    const Case cases[] = {
        // The dialog ends "accepted" but no entry was accepted.
        { "accepted without an entry", [](std::function<void(bool)> done) { done(true); } },
        { "cannot be shown", [](std::function<void(bool)>) { throw std::runtime_error("no window"); } },
        { "no dialog", ConfirmGate::Ask() },
    };
    for (const Case& c : cases) {
        bool refused = false;
        bool acted = false;
        gate.Pass(
            c.ask, [&] { acted = true; }, [&] { refused = true; });
        EXPECT_FALSE(acted) << c.name;
        EXPECT_TRUE(refused) << c.name;
        EXPECT_TRUE(gate.m_bConfirm) << c.name;
        EXPECT_FALSE(gate.IsAsking()) << c.name;
    }
}

TEST_F(ConfirmGateTest, OneDialogAtATime)
{
    std::function<void(bool)> pending;
    bool first = false;
    // This Ask keeps done without calling it, so the dialog stays open.
    gate.Pass([&](std::function<void(bool)> done) { pending = std::move(done); }, [&] { first = true; });
    ASSERT_TRUE(gate.IsAsking());
    bool secondRefused = false;
    bool second = false;
    // A second Pass while one is open is refused without showing its dialog, so asked stays 0.
    gate.Pass(
        dialog(true), [&] { second = true; }, [&] { secondRefused = true; });
    EXPECT_TRUE(secondRefused);
    EXPECT_FALSE(second);
    EXPECT_EQ(asked, 0);

    gate.Accept();
    pending(true);
    EXPECT_TRUE(first);
    EXPECT_FALSE(gate.IsAsking());
    // A second answer of the same dialog changes nothing.
    first = false;
    // The same done called twice runs the command only once.
    pending(true);
    EXPECT_FALSE(first);
}

TEST_F(ConfirmGateTest, AcceptedExitWithoutCommandKeepsTheCount)
{
    // Exit asks its question after the gate and never restarts the count.
    gate.timecount = 0;
    // With done false nothing calls CommandDone, so two later ticks leave timecount at 2 and the
    // confirmation holds.
    ASSERT_TRUE(command(dialog(true), false));
    EXPECT_FALSE(gate.m_bConfirm);
    gate.WatchTick();
    gate.WatchTick();
    ASSERT_TRUE(command(dialog(false), false));
    EXPECT_EQ(gate.timecount, 2);
    EXPECT_FALSE(gate.m_bConfirm);
}

// ---- The dialog's check of the typed pair ----------------------------------

class ConfirmEntryTest : public ConfirmGateTest
{
protected:
    // Presses Confirm with the pair and waits for the verdict.
    std::optional<bool> confirm(FrmConfirmLogic& logic, const QString& user, const QString& password)
    {
        // A supervisor check can answer later, so this waits up to 20 s; it returns an empty
        // optional if no verdict came.
        std::optional<bool> verdict;
        logic.CmdLogin(user, password, [&](bool accepted) { verdict = accepted; });
        qortest::waitUntil([&] { return verdict.has_value(); }, std::chrono::seconds(20));
        return verdict;
    }
};

TEST_F(ConfirmEntryTest, LoggedInPairIsTheOnlyOneWithoutSupervisor)
{
    struct Case {
        QString user;
        QString password;
        bool accepted;
    };
    // Without a supervisor only the exact logged-in pair passes, with case, spaces and an empty
    // password all refused. Each refusal shows "confirm error!" and leaves the gate asking.
    const Case cases[] = {
        { "operator", "fire-1", true },
        { "operator", "fire-2", false },
        { "Operator", "fire-1", false },
        { "operator ", "fire-1", false },
        { "operator", "", false },
        { "", "", false },
    };
    for (const Case& c : cases) {
        messages.clear();
        gate.m_bConfirm = true;
        gate.m_bconfirmok = true;
        FrmConfirmLogic logic(state, texts, gate);
        EXPECT_EQ(logic.initialUser(), QStringLiteral("operator"));
        EXPECT_EQ(confirm(logic, c.user, c.password), c.accepted) << c.user.toStdString();
        EXPECT_EQ(gate.m_bconfirmok, c.accepted) << c.user.toStdString();
        EXPECT_EQ(gate.m_bConfirm, !c.accepted) << c.user.toStdString();
        if (c.accepted)
            EXPECT_TRUE(messages.isEmpty());
        else
            EXPECT_EQ(messages, QStringList { QStringLiteral("confirm error!") }) << c.user.toStdString();
    }
}

TEST_F(ConfirmEntryTest, EmptyLoggedInPairMatchesEmptyEntry)
{
    state.strCurUser.clear();
    state.strCurPasswd.clear();
    FrmConfirmLogic logic(state, texts, gate);
    // Empty stored user and password accept an empty entry.
    EXPECT_EQ(confirm(logic, QString(), QString()), true);
}

TEST_F(ConfirmEntryTest, SupervisorPairFromTheSettings)
{
    // setSupervisor stores both values as hashes; the registry file must not hold the plain
    // password.
    ASSERT_TRUE(settings::setSupervisor(QStringLiteral("chief"), QStringLiteral("night-shift")));
    // Stored as hashes only.
    const settings::SupervisorPair stored = settings::storedSupervisor();
    EXPECT_TRUE(qor::isPasswordHash(stored.name));
    EXPECT_TRUE(qor::isPasswordHash(stored.password));
    EXPECT_FALSE(qortest::readFile(qor::Registry::storageFile(qor::RegistryScope::Machine)).contains("night-shift"));

    struct Case {
        QString user;
        QString password;
        bool accepted;
    };
    // Both the supervisor pair and the logged-in pair pass, but a mix of the two does not.
    const Case cases[] = {
        { "chief", "night-shift", true },
        { "chief", "Night-shift", false },
        { "Chief", "night-shift", false },
        { "operator", "night-shift", false },
        { "operator", "fire-1", true },
    };
    for (const Case& c : cases) {
        gate.m_bConfirm = true;
        FrmConfirmLogic logic(state, texts, gate);
        EXPECT_EQ(confirm(logic, c.user, c.password), c.accepted) << c.user.toStdString();
        EXPECT_EQ(gate.m_bConfirm, !c.accepted);
    }
}

TEST_F(ConfirmEntryTest, SupervisorTypedInClearIsStoredHashed)
{
    qor::Registry machine(qor::RegistryScope::Machine);
    const QString key = QString::fromLatin1(settings::MonitorKey);
    // Plain values written straight into the registry still match, and the check then rewrites
    // them as hashes.
    machine.setValue(key, QString::fromLatin1(settings::SupervisorNameValue), QStringLiteral("chief"));
    machine.setValue(key, QString::fromLatin1(settings::SupervisorPasswordValue), QStringLiteral("night-shift"));

    FrmConfirmLogic logic(state, texts, gate);
    EXPECT_EQ(confirm(logic, QStringLiteral("chief"), QStringLiteral("night-shift")), true);
    const settings::SupervisorPair stored = settings::storedSupervisor();
    EXPECT_TRUE(qor::verifyPassword(QStringLiteral("chief"), stored.name));
    EXPECT_TRUE(qor::isPasswordHash(stored.password));
    EXPECT_FALSE(qortest::readFile(qor::Registry::storageFile(qor::RegistryScope::Machine)).contains("night-shift"));
}

TEST_F(ConfirmEntryTest, HalfASupervisorPairMatchesNothing)
{
    qor::Registry machine(qor::RegistryScope::Machine);
    // A name hash with no password stored makes the pair match nothing, even with an empty typed
    // password.
    machine.setValue(QString::fromLatin1(settings::MonitorKey), QString::fromLatin1(settings::SupervisorNameValue),
        qor::hashPassword(QStringLiteral("chief"), 1000));
    FrmConfirmLogic logic(state, texts, gate);
    EXPECT_EQ(confirm(logic, QStringLiteral("chief"), QString()), false);
}

// Cancel then Closing, or Closing alone, clears m_bconfirmok. Closing after an accepted entry
// keeps it, and no message is shown in any case.
TEST_F(ConfirmEntryTest, CancelAndWindowBoxRefuse)
{
    {
        FrmConfirmLogic logic(state, texts, gate);
        gate.m_bconfirmok = true;
        logic.CmdCancel();
        logic.Closing();
        EXPECT_FALSE(gate.m_bconfirmok);
    }
    {
        FrmConfirmLogic logic(state, texts, gate);
        gate.m_bconfirmok = true;
        logic.Closing();
        EXPECT_FALSE(gate.m_bconfirmok);
    }
    {
        // Closing after an accepted entry keeps it.
        FrmConfirmLogic logic(state, texts, gate);
        ASSERT_EQ(confirm(logic, QStringLiteral("operator"), QStringLiteral("fire-1")), true);
        logic.Closing();
        EXPECT_TRUE(gate.m_bconfirmok);
        EXPECT_FALSE(gate.m_bConfirm);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConfirmEntryTest, SupervisorCheckEndingAfterCancelAcceptsNothing)
{
    ASSERT_TRUE(settings::setSupervisor(QStringLiteral("chief"), QStringLiteral("night-shift")));
    FrmConfirmLogic logic(state, texts, gate);
    bool answered = false;
    // The supervisor pair goes to the hashing threads, so the check is still running when Cancel
    // comes.
    logic.CmdLogin(QStringLiteral("chief"), QStringLiteral("night-shift"), [&](bool) { answered = true; });
    EXPECT_TRUE(logic.IsChecking());
    logic.CmdCancel();
    // The spins and waitForDone let the background check finish and deliver; the callback must
    // still never run.
    qortest::spinFor(std::chrono::milliseconds(50));
    qor::hashingThreads()->waitForDone();
    qortest::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(gate.m_bConfirm);
    EXPECT_FALSE(gate.m_bconfirmok);
}

} // namespace

namespace {

// Fields written straight into the gate take effect. A refused dialog clears m_bconfirmok, an
// accepted one clears m_bConfirm with CommandDone zeroing timecount, and timecount 31 plus one
// tick makes the gate ask again.
TEST(ConfirmGateValues, WhatTheWindowWritesIsWhatTheGateGoesBy)
{
    qor::monitor::MonitorState state;
    qint64 now = 0;
    ConfirmGate gate(state, [&] { return now; });
    gate.m_bConfirm = false;
    gate.m_bconfirmok = true;
    gate.timecount = 12;
    // The window's start-up and its connection watch write the gate's
    // values; the gate goes by them.
    gate.m_bConfirm = true;
    bool acted = false;
    gate.Pass([](std::function<void(bool)> done) { done(false); }, [&] { acted = true; });
    EXPECT_FALSE(acted);
    EXPECT_FALSE(gate.m_bconfirmok);
    gate.Pass(
        [&](std::function<void(bool)> done) {
            gate.Accept();
            done(true);
        },
        [&] {
            acted = true;
            gate.CommandDone();
        });
    EXPECT_TRUE(acted);
    EXPECT_FALSE(gate.m_bConfirm);
    EXPECT_TRUE(gate.m_bconfirmok);
    EXPECT_EQ(gate.timecount, 0);
    gate.timecount = 31;
    gate.WatchTick();
    EXPECT_TRUE(gate.m_bConfirm);
}

} // namespace
