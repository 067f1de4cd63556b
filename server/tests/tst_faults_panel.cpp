// The panel simulator dies and comes back on the same terminal path: the
// real driver plugin finds the line lost, the clients are told the panel
// does not answer, and then that the link is good again.
#include "SimulatedPanelFixture.h"

using namespace coretest;

namespace {
using PanelRestart = SimulatedPanelFixture;
} // namespace

TEST_F(PanelRestart, ClientsHearNoReplyAndThenLinkOk)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    std::size_t linkUp = 0;
    ASSERT_NO_FATAL_FAILURE(startCoreWithFirstRunLink(linkUp));

    ASSERT_NO_FATAL_FAILURE(stopSimulator(true));
    std::size_t noReply = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 11), linkUp + 1, &noReply))
        << describe(client->messages()).toStdString();
    EXPECT_TRUE(core->m_info.m_arrLinks.at(0)->m_bStarted) << "the link stays started while the panel is gone";

    // The panel is back on the same path: the driver opens the line again.
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), noReply + 1)) << describe(client->messages()).toStdString();
    EXPECT_EQ(core->m_nLinkState, 2);
}
