#pragma once

#include "ControlGlobals.h"
#include "MessageBox.h"
#include "ScriptedServer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What the tests of the control against a scripted server start with: a
// folder of their own for the downloaded project, the control's message
// boxes recorded instead of shown, and the server listening.
class ScriptedServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        g_strWorkDir = work.path();
        oldHandler = qor::setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return qor::IDOK;
        });
        ASSERT_TRUE(server.listen());
    }

    void TearDown() override { qor::setMessageBoxHandler(oldHandler); }

    QTemporaryDir work;
    ScriptedServer server;
    QStringList boxes;
    qor::MessageBoxHandler oldHandler;
};
