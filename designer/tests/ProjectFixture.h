/*
 * Gives each test its own temporary program folder, a ModPublic project state wired to a
 * FakeDesignerView, and a message box handler that logs each box's text and title and returns
 * `answer`. SetUp saves the current program folder and points it at "program" inside the temporary
 * directory; TearDown removes the handler and restores the saved folder. addZone and addDevice put
 * zones and devices straight into the state's collections without going through any window.
 */
#pragma once

#include "FakeDesignerView.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A program folder of its own, a project state with a fake main window, and
// message boxes that the test sees and answers.
class ProjectFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString savedFolder;
    FakeDesignerView view;
    // Declared after view, so view is already constructed when its address is handed to the state.
    qor::designer::ModPublic state { &view };
    QStringList boxes;
    QStringList titles; // the title of each box
    // What every box returns; a test changes it before the action that raises the box.
    int answer = qor::IDYES;

    void SetUp() override
    {
        savedFolder = qor::programFolder();
        // The folder must exist before it becomes the program folder that the code under test
        // reads and writes.
        QDir().mkpath(dir.filePath("program"));
        qor::setProgramFolder(dir.filePath("program"));
        qor::setMessageBoxHandler([this](const QString& text, const QString& title, unsigned) {
            boxes << text;
            titles << title;
            return answer;
        });
    }
    void TearDown() override
    {
        qor::setMessageBoxHandler(nullptr);
        qor::setProgramFolder(savedFolder);
    }
    QString home(const QString& rel) const { return dir.filePath("program/" + rel); }

    // A small picture file of one colour.
    QString picture(const QString& path, QRgb colour)
    {
        QImage img(4, 3, QImage::Format_RGB32);
        img.fill(colour);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    }

    qor::designer::ZonePtr addZone(const QString& name, const QString& pic = QString())
    {
        auto zone = std::make_shared<qor::designer::ClsZone>();
        zone->name = name;
        zone->picpath = pic;
        // The counter is advanced first and then used, so each added zone takes a key no earlier
        // zone has.
        ++state.nZoneKey;
        zone->key = state.nZoneKey;
        // Both the old and the current size start at the state's normal plan size.
        zone->oldWidth = state.m_NormalX;
        zone->aWidth = state.m_NormalX;
        zone->OldHeight = state.m_NormalY;
        zone->aHeight = state.m_NormalY;
        state.colZones.Add(zone, zone->collectionKey());
        return zone;
    }

    qor::designer::DevicePtr addDevice(const qor::designer::ZonePtr& zone, const QString& number, int panelType)
    {
        auto d = std::make_shared<qor::designer::ClsDevice>();
        d->DeviceNumber = number;
        d->ControllerType = std::int16_t(panelType);
        // The key from NewDeviceKey also serves as the device's key in the zone's collection.
        d->key = state.NewDeviceKey();
        zone->devices.Add(d, d->key);
        return d;
    }
};
