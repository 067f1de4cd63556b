#pragma once

#include "RealTimeLog.h"

#include <QString>

#include <vector>

// A real-time log that keeps its rows for the test to read.
class RecordingLog : public RealTimeLog
{
public:
    void AddRealTimeLogRow(const QString& source, const QString& type, const QString& message) override
    {
        rows.push_back({ source, type, message });
    }
    struct Row {
        QString source, type, message;
    };
    std::vector<Row> rows;
};
