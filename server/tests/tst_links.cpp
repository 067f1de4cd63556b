// Panel links: attaching drivers, start and stop by the driver's results,
// loading at start-up (the first run included), testing, row selection,
// detaching and the exit.

#include "EventTestData.h"

#include "CFacpEventSink.h"
#include "CFacpLink.h"

#include <QFile>
#include <QSqlQuery>

using namespace coretest;
using namespace qor::facp;
using qortest::FakeFacpLinkDriver;

namespace {

class Links : public EventFixture
{
protected:
    // A link with a fake driver attached, made the current one as by a
    // click on its row.
    CFacpLink& addLink(int address, int port, int type, bool started = false)
    {
        auto record = std::make_unique<CFacpLink>();
        record->m_nAddress = address;
        record->m_nPort = port;
        record->m_nPanelType = type;
        record->m_bStarted = started;
        CFacpLink& link = *record;
        core->m_info.m_arrLinks.push_back(std::move(record));
        EXPECT_TRUE(core->AttachDriver(link));
        core->m_nCurLink = int(core->m_info.m_arrLinks.size());
        core->m_bLinkRowSelected = true;
        return link;
    }
    FakeFacpLinkDriver& driverOf(const CFacpLink& link) { return static_cast<FakeFacpLinkDriver&>(*link.m_pDriver); }

    std::vector<qint64> argsOf(const FakeFacpLinkDriver& driver, const char* method)
    {
        const FakeFacpLinkDriver::Call* call = driver.last(QString::fromLatin1(method));
        return call ? call->args : std::vector<qint64> {};
    }

    // The links as the configuration file holds them, or none.
    std::vector<std::vector<int>> savedLinks() const { return coretest::savedLinks(configPath); }

    QStringList lastLogRow() const
    {
        const auto& rows = core->RealTimeLogRows();
        return rows.empty() ? QStringList {} : rows.back().cells;
    }
};

} // namespace

TEST_F(Links, StartActsOnTheFinalResultOfOpenLink)
{
    const QList<int> failures = { 1, 2, 3, 4, 5, 6, 10 };
    for (int result : { 0, 1, 2, 3, 4, 5, 6, 10, 7, 8, 9, 11, -2 }) {
        SCOPED_TRACE(result);
        QFile::remove(configPath);
        core->m_info.m_arrLinks.clear();
        core->m_mapControllers[2].m_bActiveMaster = false;
        view = RecordingView();
        CFacpLink& link = addLink(2, 3, 25);
        FakeFacpLinkDriver& driver = driverOf(link);
        driver.holdResults = true;
        driver.results["OpenLink"] = result;
        const std::size_t logRows = core->RealTimeLogRows().size();

        core->StartStopLink(true);
        EXPECT_EQ(view.passwordPrompts, 1);
        EXPECT_EQ(argsOf(driver, "OpenLink"), (std::vector<qint64> { 3, 2, 25, 445 }));
        // Nothing waits for the panel: the result acts when it comes.
        EXPECT_FALSE(link.m_bStarted);
        EXPECT_EQ(core->RealTimeLogRows().size(), logRows);
        ASSERT_EQ(driver.completePending(), 1);

        if (result == 0) {
            EXPECT_EQ(argsOf(driver, "SendPanelCommand"), (std::vector<qint64> { 2, 2, 0 }));
            EXPECT_TRUE(link.m_bStarted);
            EXPECT_TRUE(core->m_mapControllers[2].m_bActiveMaster);
            ASSERT_FALSE(view.linkButtons.empty());
            EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, true));
            EXPECT_EQ(lastLogRow().value(2), mc_StrPrompt);
            EXPECT_EQ(lastLogRow().value(3), "Serial Port3 Is Opened");
            EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 3, 25, 1 } }));
            EXPECT_EQ(core->LinkGridRows().at(0).cells.value(3), mc_StrStart);
            EXPECT_EQ(driver.count("CloseLink"), 0);
        } else if (failures.contains(result)) {
            EXPECT_FALSE(link.m_bStarted);
            EXPECT_FALSE(core->m_mapControllers[2].m_bActiveMaster);
            EXPECT_EQ(lastLogRow().value(2), mc_StrError);
            EXPECT_EQ(lastLogRow().value(3), "Can't open The Serial Port 3");
            EXPECT_EQ(argsOf(driver, "CloseLink"), (std::vector<qint64> { 3 }));
            EXPECT_FALSE(QFile::exists(configPath)) << "nothing is saved";
            EXPECT_EQ(view.gridChanges(ServerGrid::Links), 0) << "nothing is redrawn";
            EXPECT_EQ(driver.count("SendPanelCommand"), 0);
        } else {
            EXPECT_FALSE(link.m_bStarted);
            EXPECT_EQ(core->RealTimeLogRows().size(), logRows) << "no log row";
            EXPECT_EQ(driver.count("CloseLink"), 0);
            EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 3, 25, 0 } }));
            EXPECT_EQ(view.gridChanges(ServerGrid::Links), 1);
            EXPECT_TRUE(view.linkButtons.empty());
        }
    }
    // Starting tells the clients nothing; the driver's first events do.
    expectSent({}, "starts");
}

TEST_F(Links, PanelTypeGivenToTheDriver)
{
    const struct {
        int type;
        bool has161;
        int opened;
    } cases[] = {
        { 22, false, 25 },
        { 22, true, 25 },
        { 160, true, 161 },
        { 160, false, 160 },
        { 161, false, 161 },
        { 25, true, 25 },
        { 55, true, 55 },
    };
    for (const auto& c : cases) {
        core->m_info.m_arrLinks.clear();
        core->m_bHasType161 = c.has161;
        CFacpLink& link = addLink(1, 2, c.type);
        core->StartStopLink(false);
        EXPECT_EQ(argsOf(driverOf(link), "OpenLink"), (std::vector<qint64> { 2, 1, c.opened, 445 }))
            << c.type << (c.has161 ? " with" : " without") << " a panel of type 161";
        EXPECT_EQ(link.m_nPanelType, c.type) << "the link keeps its own type";
    }
    EXPECT_EQ(view.passwordPrompts, 0) << "no prompt when the caller does not ask for one";
}

TEST_F(Links, StartNeedsThePasswordWhenAsked)
{
    CFacpLink& link = addLink(1, 1, 25);
    view.passwordAnswer = false;
    core->StartStopLink(true);
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_EQ(driverOf(link).count("OpenLink"), 0);
}

TEST_F(Links, StopClosesAndTellsTheClientsWhateverCloseLinkGives)
{
    for (int result : { 0, 2 }) {
        SCOPED_TRACE(result);
        QFile::remove(configPath);
        core->m_info.m_arrLinks.clear();
        view = RecordingView();
        CFacpLink& link = addLink(2, 4, 160, true);
        FakeFacpLinkDriver& driver = driverOf(link);
        driver.linkState = LINK_STATE_OPEN;
        driver.results["CloseLink"] = result;
        core->m_mapControllers[2].m_bActiveMaster = true;
        core->m_nLinkState = 2;

        core->StartStopLink(true);
        EXPECT_EQ(view.passwordPrompts, 1);
        EXPECT_EQ(argsOf(driver, "CloseLink"), (std::vector<qint64> { 4 }));
        EXPECT_EQ(driver.count("OpenLink"), 0);
        if (result == 0) {
            EXPECT_EQ(lastLogRow().value(2), mc_StrPrompt);
            EXPECT_EQ(lastLogRow().value(3), "Serial Port4 Is closed");
        } else {
            EXPECT_EQ(lastLogRow().value(2), mc_StrError);
            EXPECT_EQ(lastLogRow().value(3), "Can't stop The Serial Port 4");
        }
        EXPECT_FALSE(link.m_bStarted);
        EXPECT_FALSE(core->m_mapControllers[2].m_bActiveMaster);
        EXPECT_EQ(core->m_nLinkState, 0);
        ASSERT_FALSE(view.linkButtons.empty());
        EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, false));
        EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 4, 160, 0 } }));
        EXPECT_EQ(core->LinkGridRows().at(0).cells.value(3), mc_StrStop);
        expectSent({ systemStatus(2, 1, 10) }, "stop");
    }
}

TEST_F(Links, StopNeedsThePasswordAlways)
{
    CFacpLink& link = addLink(1, 1, 25, true);
    driverOf(link).linkState = LINK_STATE_OPEN;
    view.passwordAnswer = false;
    core->StartStopLink(false);
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_EQ(driverOf(link).count("CloseLink"), 0);
    EXPECT_TRUE(link.m_bStarted);
    expectSent({}, "refused stop");
}

TEST_F(Links, StopWhileTheOpenIsStillRunning)
{
    CFacpLink& link = addLink(1, 2, 25);
    driverOf(link).holdResults = true;
    core->StartStopLink(false);
    // The driver counts an opening link as open: the button stops it.
    core->StartStopLink(true);
    EXPECT_EQ(driverOf(link).count("CloseLink"), 1);
    EXPECT_EQ(driverOf(link).completePending(), 1);
    EXPECT_FALSE(link.m_bStarted);
    EXPECT_EQ(lastLogRow().value(3), "Can't open The Serial Port 2");
}

TEST_F(Links, NothingHappensWithoutACurrentLinkOrDriver)
{
    CFacpLink& link = addLink(1, 1, 25);
    const std::size_t logRows = core->RealTimeLogRows().size();
    for (int current : { -1, 0, 2 }) {
        core->m_nCurLink = current;
        core->StartStopLink(true);
    }
    EXPECT_EQ(driverOf(link).calls.size(), 0u);
    core->DetachLink(link);
    core->m_nCurLink = 1;
    core->StartStopLink(true);
    EXPECT_EQ(view.passwordPrompts, 0);
    EXPECT_EQ(core->RealTimeLogRows().size(), logRows);
}

TEST_F(Links, TestButtonAndRowSelection)
{
    core->OnTestLink();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please select a FACP to test!");

    CFacpLink& first = addLink(5, 1, 22, true);
    CFacpLink& second = addLink(7, 2, 55);
    core->m_nCurLink = 1;
    core->OnTestLink();
    EXPECT_EQ(argsOf(driverOf(first), "SendPanelCommand"), (std::vector<qint64> { 5, 3, 0 }));
    EXPECT_EQ(driverOf(second).count("SendPanelCommand"), 0);

    core->OnLinkRowSelected(0);
    EXPECT_EQ(core->m_nCurLink, 0);
    EXPECT_TRUE(view.linkButtons.empty()) << "the header row selects nothing";
    core->OnLinkRowSelected(3);
    EXPECT_TRUE(view.linkButtons.empty());
    core->OnLinkRowSelected(1);
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, true));
    core->OnLinkRowSelected(2);
    EXPECT_EQ(core->m_nCurLink, 2);
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, false));

    EXPECT_EQ(core->FindLinkByAddress(7), &second);
    EXPECT_EQ(core->FindLinkByAddress(5), &first);
    EXPECT_EQ(core->FindLinkByAddress(1), nullptr);
}

TEST_F(Links, DriverEventsGoThroughTheSinkToTheEventProcessor)
{
    CFacpLink& link = addLink(1, 1, 25);
    ASSERT_TRUE(link.m_pSink);
    EXPECT_TRUE(link.m_pSink->IsAdvised());
    driverOf(link).raise(200, FACP_EVT_STATE, QString(), 0x1234);
    EXPECT_EQ(core->m_mapPanelState[200], 0x134);
    driverOf(link).raise(1, FACP_EVT_FIRE, QStringLiteral("00100112"));
    settle();
    expectSent({ listed(0, 0x10) }, "a fire raised by the driver");
}

TEST_F(Links, DetachUnadvisesClosesAndReleases)
{
    CFacpLink& link = addLink(1, 6, 25);
    bool destroyed = false;
    std::vector<QString> methods;
    std::size_t sinksLeft = 99;
    driverOf(link).onDestroyed = [&](const FakeFacpLinkDriver& d) {
        destroyed = true;
        for (const auto& call : d.calls)
            methods.push_back(call.method);
        sinksLeft = d.sinkCount();
    };
    core->DetachLink(link);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sinksLeft, 0u) << "the sink was unadvised";
    EXPECT_EQ(methods, (std::vector<QString> { "CloseLink" }));
    EXPECT_FALSE(link.m_pDriver);
    EXPECT_FALSE(link.m_pSink);
    core->DetachLink(link); // a detached link stays as it is
    EXPECT_FALSE(link.m_pDriver);
}
