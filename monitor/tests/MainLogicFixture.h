#pragma once

#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "FakeFireApiCtl.h"
#include "FakeFrmMainView.h"
#include "FireApiLink.h"
#include "FrmMainLogic.h"
#include "MessageBox.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"

#include <gtest/gtest.h>

#include <memory>

// The main window's controller over a recording view and a fake control,
// with message boxes answered by the test.
class MainLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Commands pass unasked until a test makes a confirmation due.
        gate.m_bConfirm = false;
        logic = std::make_unique<qor::monitor::FrmMainLogic>(state, link, texts, view, view, gate);
        savedHandler = qor::setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return answer;
        });
    }
    void TearDown() override
    {
        qor::setMessageBoxHandler(savedHandler);
        logic.reset();
    }

    std::shared_ptr<qor::monitor::ClsZone> addZone(const QString& name, int width = 800, int height = 600)
    {
        auto zone = std::make_shared<qor::monitor::ClsZone>();
        zone->name = name;
        zone->Width = width;
        zone->Height = height;
        zone->index = state.colShowZones.Count() + 1;
        state.colShowZones.Add(zone);
        return zone;
    }
    // A device placed on the zone's plan and registered in colDevices unless
    // its key is there already (a device on two plans).
    std::shared_ptr<qor::monitor::ClsDevice> addDevice(const std::shared_ptr<qor::monitor::ClsZone>& zone, int panel,
        const QString& number, int type, int left, int top, int size = 32)
    {
        auto dev = std::make_shared<qor::monitor::ClsDevice>();
        dev->ControllerID = std::int16_t(panel);
        dev->DeviceNumber = number;
        dev->DeviceTypeID = std::int16_t(type);
        dev->LeftOld = dev->Left = std::int16_t(left);
        dev->TopOld = dev->Top = std::int16_t(top);
        dev->WidthOld = dev->Width = std::int16_t(size);
        dev->HeightOld = dev->Height = std::int16_t(size);
        dev->ImageID = 1;
        dev->nowzone = zone->index;
        zone->devices.Add(dev);
        const QString key = qor::monitor::DeviceKeyOf(panel, number, type);
        if (!state.colDevices.Contains(key))
            state.colDevices.Add(dev, key);
        return dev;
    }
    QStringList sentMethods() const
    {
        QStringList methods;
        for (const auto& call : fake.calls)
            methods << call.method;
        return methods;
    }

    FakeFireApiCtl fake; // outlives the wrapper
    qor::monitor::MonitorState state;
    qor::monitor::ModLng texts = qor::monitor::ModLng::english();
    FakeFrmMainView view;
    qor::monitor::FireApiLink link { state, view, [this](IQorFireApiCtl** pp) { return fake.Create(pp); } };
    qint64 now = 0; // the gate's clock
    qor::monitor::ConfirmGate gate { state, [this] { return now; } };
    std::unique_ptr<qor::monitor::FrmMainLogic> logic;
    QStringList boxes;
    int answer = qor::IDYES;
    qor::MessageBoxHandler savedHandler;
};
