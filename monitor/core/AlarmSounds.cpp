#include "AlarmSounds.h"

#include "AlarmSoundPlayer.h"
#include "MessageIds.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QDir>

namespace qor::monitor {

using namespace qor::proto;

AlarmSounds::AlarmSounds(
    MonitorState& state, AlarmSoundPlayer& player, MonitorView& main, const QString& dataFolder)
    : m_state(state)
    , m_player(player)
    , m_main(main)
    , m_dataFolder(dataFolder)
{
}

QString AlarmSounds::soundFileFor(std::uint8_t ntype) const
{
    if (ntype != 0 && ntype != 1)
        return QString();
    const std::int32_t bits = m_state.m_soundstat;
    const char* file = nullptr;
    if (bits & DEVICE_STATUS_FIRE) {
        file = ntype == 0 ? FireFile : Fire1File;
    } else if (bits & DEVICE_STATUS_ACTION) {
        // A lower bit is not tried: the fault sound waits for the action
        // or supervise bit to be dropped.
        if (ntype == 1 && m_state.counts.nSuperviseCount <= 0)
            return QString();
        file = SuperviseFile;
    } else if (bits & DEVICE_STATUS_FAULT) {
        file = ntype == 0 ? FaultFile : Fault1File;
    } else {
        return QString();
    }
    const QString folder = m_dataFolder.isEmpty() ? programPath(QString::fromLatin1(paths::DataDir)) : m_dataFolder;
    return QDir(folder).filePath(QString::fromLatin1(file));
}

void AlarmSounds::PlaySounds(std::uint8_t ntype)
{
    const QString path = soundFileFor(ntype);
    // Nothing left to sound (the alarm that was sounding is gone, the rest
    // was silenced): the loop ends.
    if (path.isEmpty() && !m_state.m_soundfile.isEmpty()) {
        StopSound();
        return;
    }
    // A sound that found no device is tried again, so that a device plugged
    // in (or back from another program) plays the alarm at once.
    if (path.isEmpty() || (path == m_state.m_soundfile && !m_bNoSoundDevice) || m_state.m_bmute)
        return;
    const AlarmSoundPlayer::Outcome outcome = m_player.play(path);
    // Set even when the file cannot be read, so that it is not tried again
    // every second.
    m_state.m_soundfile = path;
    const bool noDevice = outcome == AlarmSoundPlayer::Outcome::NoSoundDevice;
    if (noDevice == m_bNoSoundDevice || (!noDevice && outcome != AlarmSoundPlayer::Outcome::Heard))
        return;
    m_bNoSoundDevice = noDevice;
    m_main.WriteMessageLog(noDevice ? NoSoundDeviceText : SoundDeviceBackText);
    m_main.SetSoundWarning(noDevice ? NoSoundDeviceText : QString());
}

void AlarmSounds::StopSound()
{
    m_player.stop();
    m_state.m_soundfile.clear();
}

void AlarmSounds::Silence()
{
    m_state.m_bmute = true;
    StopSound();
    m_state.m_soundstat = 0;
    m_state.m_soundnew = 0;
}

} // namespace qor::monitor
