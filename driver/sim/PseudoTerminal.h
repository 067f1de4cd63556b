#pragma once

#include <QString>

#include <memory>

namespace qor::facp {

class FdChannel;

// A pseudo-terminal whose slave stands in for a serial device: the master
// is served as a channel, the slave is reached through a symbolic link. The
// slave is kept open here as well, in the link's raw mode, so the master
// never sees a hang-up while no driver has the line open.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens the pair and makes `linkPath` a symbolic link to the slave. An
    // existing symbolic link there is replaced; any other file is left
    // alone and the open fails.
    bool open(const QString& linkPath, QString* error);
    // Closes the pair and removes the link if it still points to our slave.
    void close();

    FdChannel* channel() const { return m_channel.get(); }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }

private:
    std::unique_ptr<FdChannel> m_channel;
    int m_slaveFd = -1;
    QString m_slavePath;
    QString m_linkPath;
};

} // namespace qor::facp
