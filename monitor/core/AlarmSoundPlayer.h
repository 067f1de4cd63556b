#pragma once

#include <QString>

namespace qor::monitor {

// Plays one wave file at a time, looping, without waiting. A machine
// without a sound device plays nothing and reports nothing.
class AlarmSoundPlayer
{
public:
    virtual ~AlarmSoundPlayer() = default;
    // Starts the file looping in place of any sound playing.
    virtual void play(const QString& path) = 0;
    virtual void stop() = 0;
};

} // namespace qor::monitor
