#pragma once

#include "AlarmSoundPlayer.h"

#include <QObject>

class QSoundEffect;

namespace qor::monitor {

// The alarm sound through Qt Multimedia: one wave file looping until it is
// stopped or replaced. Without a sound device Qt plays nothing and the
// client goes on as if it had.
class QtAlarmSoundPlayer : public QObject, public AlarmSoundPlayer
{
public:
    explicit QtAlarmSoundPlayer(QObject* parent = nullptr);
    ~QtAlarmSoundPlayer() override;

    void play(const QString& path) override;
    void stop() override;

    // The file set to play (empty after a stop).
    QString source() const;
    bool isLooping() const;

private:
    QSoundEffect* m_effect;
};

} // namespace qor::monitor
