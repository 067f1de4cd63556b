#pragma once

#include <QString>

// The real-time log of the server's main window. Plain classes report what
// the operator must see through it; the window implements it.
class RealTimeLog
{
public:
    virtual ~RealTimeLog() = default;
    // One row: source, type (the text mc_StrError marks a failure), message.
    virtual void AddRealTimeLogRow(const QString& source, const QString& type, const QString& message) = 0;
};
