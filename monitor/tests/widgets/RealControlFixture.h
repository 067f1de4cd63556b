#pragma once

#include "ClientFixture.h"
#include "ScriptedServer.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace widgettest {

// The client as the program composes it, with the real control, against a
// scripted server whose answers are the test's `server.onMessage`. Nothing
// is registered: the client takes the control built beside it.
class RealControlFixture : public ClientFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registry.isValid());
        if (qEnvironmentVariableIsSet("QORFIRE_REGISTRY_DIR"))
            savedRegistry = qgetenv("QORFIRE_REGISTRY_DIR");
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(registry.path()));
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override
    {
        ClientFixture::TearDown();
        if (savedRegistry)
            qputenv("QORFIRE_REGISTRY_DIR", *savedRegistry);
        else
            qunsetenv("QORFIRE_REGISTRY_DIR");
    }

    // The client as the program makes it, logging in as started with
    // --server, --user and --password-file.
    void startClient()
    {
        client = std::make_unique<MonitorClient>(
            state(), texts, [](IQorFireApiCtl** pp) { return ClsQorFire::CreateControl(pp, qortest::binDir()); },
            dialogs, ConfirmGate::Clock {}, [this](int status) { exits.push_back(status); });
        window = &client->window();
        window->Start(UnattendedLogin { server.address(), QStringLiteral("operator"), QStringLiteral("secret") });
    }

    QTemporaryDir registry;
    std::optional<QByteArray> savedRegistry;
    ScriptedServer server;
};

} // namespace widgettest
