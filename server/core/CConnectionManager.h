#pragma once

#include "CClientConnection.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CNetMessage;
class QTcpSocket;

// The accepted connections in order of acceptance, with ids that start at 1
// and are never handed out twice while the program runs. A connection is
// found by its id or its socket without a walk over the others.
class CConnectionManager
{
public:
    CConnectionManager() = default;
    ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // Appends a connection for the socket and returns its new id.
    int AddConnection(QTcpSocket* socket, qint64 nowMs);
    // Closes and removes the connection; false when there is none.
    bool RemoveConnection(int id);
    // Writes to one connection. False when the id is unknown or the write
    // failed; a connection whose write failed stays for the caller to
    // remove (and to tell why: it may be overrun).
    bool SendToConnection(int id, const CNetMessage& message);
    // Writes to every connection in order (only to those the filter takes,
    // when given). The ids whose write failed are appended to failedIds;
    // those connections stay for the caller to remove. True when every
    // write succeeded.
    bool SendToAll(const CNetMessage& message, std::vector<int>& failedIds, const std::function<bool(int id)>& to = {});
    // Closes and removes every connection.
    void RemoveAll();

    CClientConnection* FindById(int id);
    CClientConnection* FindBySocket(const QTcpSocket* socket);
    int GetCount() const { return static_cast<int>(m_connections.size()); }
    std::vector<int> GetIds() const;
    int GetLastId() const { return m_nLastId; }

private:
    // Keyed by id, so in the order of acceptance.
    std::map<int, std::unique_ptr<CClientConnection>> m_connections;
    std::unordered_map<const QTcpSocket*, CClientConnection*> m_bySocket;
    int m_nLastId = 0;
};
