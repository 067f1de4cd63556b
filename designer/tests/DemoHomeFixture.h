#pragma once

#include "DemoDatabase.h"
#include "MessageBox.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

// A program folder of its own holding the demo database, with the registry
// stand-in and the desktop trash inside the temporary folder, and message
// boxes that the test sees and answers from a list (the box's default
// button once the list is empty).
class DemoHomeFixture : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString home;
    QStringList boxes;
    QStringList titles; // the title of each box
    std::deque<int> answers;

    void SetUp() override
    {
        savedFolder = qor::programFolder();
        home = root.filePath("program");
        QDir().mkpath(home);
        qor::setProgramFolder(home);
        for (const auto& [name, folder] : environment) {
            saved << qgetenv(name);
            qputenv(name, root.filePath(QLatin1String(folder)).toUtf8());
        }
        QString error;
        ASSERT_TRUE(
            qor::demo::createDemoDatabase(home + "/" + qor::paths::Database, qor::demo::DefaultDeviceCount, &error))
            << error.toStdString();
        qor::setMessageBoxHandler([this](const QString& text, const QString& title, unsigned type) {
            boxes << text;
            titles << title;
            if (answers.empty())
                return qor::defaultAnswer(type & 0xF);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override
    {
        qor::setMessageBoxHandler(nullptr);
        for (int i = 0; i < int(std::size(environment)); ++i) {
            if (saved.value(i).isNull())
                qunsetenv(environment[i].first);
            else
                qputenv(environment[i].first, saved.value(i));
        }
        qor::setProgramFolder(savedFolder);
    }
    QString path(const QString& rel) const { return home + "/" + rel; }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    static constexpr std::pair<const char*, const char*> environment[]
        = { { "QORFIRE_REGISTRY_DIR", "registry" }, { "HOME", "." }, { "XDG_DATA_HOME", "data" } };
    QString savedFolder;
    QList<QByteArray> saved;
};
