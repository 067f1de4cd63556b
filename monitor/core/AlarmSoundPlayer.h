#pragma once

#include <QString>

namespace qor::monitor {

// Plays one wave file at a time, looping, without waiting.
class AlarmSoundPlayer
{
public:
    // What became of a sound asked for.
    enum class Outcome {
        Heard, // a sound device plays it
        NoSoundDevice, // the machine has no sound device that can play it
        Unreadable, // the file is missing or not a wave file it can play
    };

    virtual ~AlarmSoundPlayer() = default;
    // Starts the file looping in place of any sound playing.
    virtual Outcome play(const QString& path) = 0;
    virtual void stop() = 0;
};

} // namespace qor::monitor
