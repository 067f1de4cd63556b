/*
 * Owns the accepted client connections in an id-ordered map, with a second index from socket to
 * the same objects. AddConnection fills both tables; RemoveConnection and RemoveAll take entries
 * out of both before closing, so Close runs on an object no lookup can reach. Sends never remove a
 * connection: failures are returned for the caller to act on.
 */
#include "CConnectionManager.h"

#include "CNetMessage.h"

CConnectionManager::~CConnectionManager()
{
    // Every connection still held is closed here.
    RemoveAll();
}

int CConnectionManager::AddConnection(QTcpSocket* socket, qint64 nowMs)
{
    // Pre-increment makes the first id 1, and since the counter only grows, a removed id is never
    // handed out again.
    const int id = ++m_nLastId;
    auto connection = std::make_unique<CClientConnection>(id, socket, nowMs);
    // A null socket still gets an id but no index entry, so FindBySocket never finds it.
    if (socket)
        m_bySocket.emplace(socket, connection.get());
    // The pointer indexed above stays valid: moving the unique_ptr does not move the object.
    m_connections.emplace(id, std::move(connection));
    return id;
}

bool CConnectionManager::RemoveConnection(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    // Out of the tables first: closing must not find a half-removed entry.
    std::unique_ptr<CClientConnection> connection = std::move(it->second);
    m_connections.erase(it);
    // For a null socket this erases nothing.
    m_bySocket.erase(connection->m_pSocket);
    connection->Close();
    return true;
}

bool CConnectionManager::SendToConnection(int id, const CNetMessage& message)
{
    CClientConnection* connection = FindById(id);
    return connection && connection->WriteMessage(message);
}

bool CConnectionManager::SendToAll(
    const CNetMessage& message, std::vector<int>& failedIds, const std::function<bool(int id)>& to)
{
    bool allSent = true;
    // Encoded once: a broadcast to every client costs one encoding.
    const QByteArray bytes = m_connections.empty() ? QByteArray() : message.Encode();
    for (const auto& [id, connection] : m_connections) {
        // A filtered-out id is neither written nor failed, so a broadcast the filter rejects
        // entirely returns true.
        if (to && !to(id))
            continue;
        if (!connection->WriteBytes(bytes)) {
            failedIds.push_back(id);
            allSent = false;
        }
    }
    return allSent;
}

void CConnectionManager::RemoveAll()
{
    std::map<int, std::unique_ptr<CClientConnection>> connections;
    // The swap empties the tables before any Close runs, so a lookup made during a close finds
    // nothing.
    connections.swap(m_connections);
    m_bySocket.clear();
    for (const auto& [id, connection] : connections)
        connection->Close();
}

CClientConnection* CConnectionManager::FindById(int id)
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

CClientConnection* CConnectionManager::FindBySocket(const QTcpSocket* socket)
{
    if (!socket)
        return nullptr;
    const auto it = m_bySocket.find(socket);
    return it == m_bySocket.end() ? nullptr : it->second;
}

std::vector<int> CConnectionManager::GetIds() const
{
    std::vector<int> ids;
    ids.reserve(m_connections.size());
    for (const auto& [id, connection] : m_connections)
        ids.push_back(id);
    return ids;
}
