#pragma once

#include "ConfirmGate.h"
#include "FakeFireApiCtl.h"
#include "FireApiLink.h"
#include "FrmCntOptLogic.h"
#include "MessageBox.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PrintSettings.h"
#include "ProgramFolder.h"
#include "QuietMonitorView.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// A monitoring client dialog under test: the English texts, a fresh program
// state, a temporary program folder and registry, and every message box
// recorded (and answered with OK) instead of shown.
class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(registry.isValid());
        savedFolder = qor::programFolder();
        qor::setProgramFolder(home.path());
        if (qEnvironmentVariableIsSet("QORFIRE_REGISTRY_DIR"))
            savedRegistry = qgetenv("QORFIRE_REGISTRY_DIR");
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(registry.path()));
        savedHandler = qor::setMessageBoxHandler([this](const QString& text, const QString& title, unsigned) {
            messages << text;
            titles << title;
            return qor::IDOK;
        });
    }
    void TearDown() override
    {
        qor::setMessageBoxHandler(savedHandler);
        if (savedRegistry)
            qputenv("QORFIRE_REGISTRY_DIR", *savedRegistry);
        else
            qunsetenv("QORFIRE_REGISTRY_DIR");
        qor::setProgramFolder(savedFolder);
    }

    QString homeFile(const QString& name) const { return home.filePath(name); }

    qor::monitor::ModLng texts = qor::monitor::ModLng::english();
    // The control behind the wrapper: it records every call and answers as
    // the test sets. It outlives the wrapper.
    FakeFireApiCtl fake;
    qor::monitor::MonitorState state;
    // The main window the control's wrapper is given.
    QuietMonitorView main;
    qor::monitor::FireApiLink link { state, main, [this](IQorFireApiCtl** pp) { return fake.Create(pp); } };
    QStringList messages;
    QStringList titles;
    QTemporaryDir home;
    QTemporaryDir registry;

private:
    QString savedFolder;
    std::optional<QByteArray> savedRegistry;
    qor::MessageBoxHandler savedHandler;
};

// The main window as the panel operations window sees it, for tests that
// look at none of it.
class QuietCntOptHost : public qor::monitor::FrmCntOptLogic::Host
{
public:
    void setCurrentPanel(std::uint8_t) override { }
    void silenceClient() override { }
    void showHistory() override { }
    bool realTimePrinterPresent() const override { return qor::monitor::RealTimePrinterPresent(); }
};

// A confirmation dialog stand-in that answers at once, telling the gate of
// the entry as FrmConfirm does, and counts how often it was asked.
inline qor::monitor::ConfirmGate::Ask immediateConfirm(qor::monitor::ConfirmGate& gate, int& asked, bool accept)
{
    return [&gate, &asked, accept](std::function<void(bool)> done) {
        ++asked;
        if (accept)
            gate.Accept();
        else
            gate.Refuse();
        done(accept);
    };
}
