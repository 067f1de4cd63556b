#include "CConnectionManager.h"
#include "CNetMessage.h"
#include "MessageIds.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <memory>

using namespace qor::proto;

// Sockets that never connected: every write to them fails.
TEST(ConnectionManager, FailedWritesAndIds)
{
    QObject owner; // closed sockets are deleted later; the owner takes the rest
    CConnectionManager manager;
    EXPECT_EQ(manager.AddConnection(new QTcpSocket(&owner), 0), 1);
    EXPECT_EQ(manager.AddConnection(new QTcpSocket(&owner), 0), 2);
    EXPECT_EQ(manager.AddConnection(new QTcpSocket(&owner), 0), 3);

    std::vector<int> failed;
    EXPECT_FALSE(manager.SendToAll(CNetMessage(MSG_TEXT), failed));
    EXPECT_EQ(failed, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(manager.GetCount(), 3); // left for the caller to remove and report

    EXPECT_FALSE(manager.SendToConnection(2, CNetMessage(MSG_TEXT)));
    EXPECT_EQ(manager.GetCount(), 3); // the same
    EXPECT_TRUE(manager.RemoveConnection(2));
    EXPECT_EQ(manager.GetIds(), (std::vector<int> { 1, 3 }));
    EXPECT_EQ(manager.FindById(2), nullptr);
    EXPECT_FALSE(manager.SendToConnection(2, CNetMessage(MSG_TEXT)));

    EXPECT_FALSE(manager.RemoveConnection(2));
    EXPECT_TRUE(manager.RemoveConnection(1));
    ASSERT_NE(manager.FindById(3), nullptr);
    EXPECT_EQ(manager.FindBySocket(manager.FindById(3)->m_pSocket), manager.FindById(3));
    EXPECT_EQ(manager.FindBySocket(nullptr), nullptr);

    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(manager.AddConnection(new QTcpSocket(&owner), 0), 4);
}
