#include "QtAlarmSoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace qor::monitor {

QtAlarmSoundPlayer::QtAlarmSoundPlayer(QObject* parent)
    : QObject(parent)
    , m_effect(new QSoundEffect(this))
{
}

QtAlarmSoundPlayer::~QtAlarmSoundPlayer()
{
    m_effect->stop();
}

void QtAlarmSoundPlayer::play(const QString& path)
{
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(path));
    m_effect->setLoopCount(QSoundEffect::Infinite);
    // Starts as soon as the file is loaded.
    m_effect->play();
}

void QtAlarmSoundPlayer::stop()
{
    m_effect->stop();
    m_effect->setSource(QUrl());
}

QString QtAlarmSoundPlayer::source() const
{
    return m_effect->source().toLocalFile();
}

bool QtAlarmSoundPlayer::isLooping() const
{
    return m_effect->loopCount() == QSoundEffect::Infinite;
}

} // namespace qor::monitor
