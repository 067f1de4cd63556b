#include "CConnectionManager.h"

#include "CNetMessage.h"

#include <algorithm>

CConnectionManager::~CConnectionManager()
{
    RemoveAll();
}

int CConnectionManager::AddConnection(QTcpSocket* socket, qint64 nowMs)
{
    const int id = ++m_nLastId;
    m_listConnections.push_back(std::make_unique<CClientConnection>(id, socket, nowMs));
    return id;
}

bool CConnectionManager::RemoveConnection(int id)
{
    const auto it = std::find_if(
        m_listConnections.begin(), m_listConnections.end(), [id](const auto& c) { return c->m_nId == id; });
    if (it == m_listConnections.end())
        return false;
    // Out of the list first: closing must not find a half-removed entry.
    std::unique_ptr<CClientConnection> connection = std::move(*it);
    m_listConnections.erase(it);
    connection->Close();
    return true;
}

bool CConnectionManager::SendToConnection(int id, const CNetMessage& message)
{
    CClientConnection* connection = FindById(id);
    return connection && connection->WriteMessage(message);
}

bool CConnectionManager::SendToAll(const CNetMessage& message, std::vector<int>& failedIds, bool loggedInOnly)
{
    bool allSent = true;
    // Encoded once: a broadcast to every client costs one encoding.
    const QByteArray bytes = m_listConnections.empty() ? QByteArray() : message.Encode();
    for (const auto& connection : m_listConnections) {
        if (loggedInOnly && !connection->m_bLoggedIn)
            continue;
        if (!connection->WriteBytes(bytes)) {
            failedIds.push_back(connection->m_nId);
            allSent = false;
        }
    }
    return allSent;
}

void CConnectionManager::RemoveAll()
{
    std::vector<std::unique_ptr<CClientConnection>> connections;
    connections.swap(m_listConnections);
    for (const auto& connection : connections)
        connection->Close();
}

CClientConnection* CConnectionManager::FindById(int id)
{
    for (const auto& connection : m_listConnections) {
        if (connection->m_nId == id)
            return connection.get();
    }
    return nullptr;
}

CClientConnection* CConnectionManager::FindBySocket(const QTcpSocket* socket)
{
    if (!socket)
        return nullptr;
    for (const auto& connection : m_listConnections) {
        if (connection->m_pSocket == socket)
            return connection.get();
    }
    return nullptr;
}

int CConnectionManager::CountWaiting() const
{
    return int(std::count_if(
        m_listConnections.begin(), m_listConnections.end(), [](const auto& c) { return c->m_bWaiting; }));
}

std::vector<int> CConnectionManager::GetIds() const
{
    std::vector<int> ids;
    ids.reserve(m_listConnections.size());
    for (const auto& connection : m_listConnections)
        ids.push_back(connection->m_nId);
    return ids;
}
