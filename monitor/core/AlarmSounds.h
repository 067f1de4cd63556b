#pragma once

#include <QString>

#include <cstdint>

namespace qor::monitor {

class AlarmSoundPlayer;
class MonitorState;
class MonitorView;

// The main window's looping alarm sound, kept in step with the sound bits
// of the state (m_soundstat, m_soundfile, m_bmute). A sound that no sound
// device can play is told to the operator once, in the message log and in
// the status bar, and tried again each time until a device plays it, which
// is told too.
class AlarmSounds
{
public:
    static inline const QString NoSoundDeviceText
        = QStringLiteral("No sound device: the alarm sounds cannot be heard");
    static inline const QString SoundDeviceBackText = QStringLiteral("A sound device plays the alarm sounds again");

    // The wave files in the program's Data folder.
    static constexpr char FireFile[] = "Fire.wav";
    static constexpr char Fire1File[] = "Fire1.wav";
    static constexpr char SuperviseFile[] = "Supervise.wav";
    static constexpr char FaultFile[] = "Fault.wav";
    static constexpr char Fault1File[] = "Fault1.wav";

    // `dataFolder` empty: the Data folder under the program folder. The
    // message log and the status bar are `main`'s.
    AlarmSounds(
        MonitorState& state, AlarmSoundPlayer& player, MonitorView& main, const QString& dataFolder = QString());

    // The file of the first sound bit set (fire, then action or supervise,
    // then fault) for the project type, or empty when none sounds. In
    // project type 1 the supervise sound needs a supervise counted.
    QString soundFileFor(std::uint8_t ntype) const;

    // Starts the sound of the first bit set unless it is the one looping or
    // the operator muted the sounds. Project types other than 0 and 1 have
    // no sounds. When no bit names a sound, the looping one ends.
    void PlaySounds(std::uint8_t ntype);

    // Ends the looping sound; nothing loops afterwards (m_soundfile empty).
    void StopSound();

    // The operator's silence: muted until the next new alarm, the sound
    // stopped and every sound bit dropped.
    void Silence();

private:
    MonitorState& m_state;
    AlarmSoundPlayer& m_player;
    MonitorView& m_main;
    QString m_dataFolder;
    // The last sound asked for found no sound device (and the operator was
    // told).
    bool m_bNoSoundDevice = false;
};

} // namespace qor::monitor
