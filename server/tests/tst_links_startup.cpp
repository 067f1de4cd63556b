// Links at start-up (the configuration file, the first run from the panel
// table, driver failures) and at exit.

#include "EventTestData.h"

#include "CFacpLink.h"
#include "PasswordCheck.h"

#include <QFile>
#include <QSqlQuery>
#include <QThreadPool>

#include <sys/stat.h>

using namespace coretest;
using namespace qor::facp;
using qortest::FakeFacpLinkDriver;

namespace {

class LinkStartup : public CoreFixture
{
protected:
    void writeConfig(const std::vector<std::vector<int>>& links)
    {
        CFireServerInfo info;
        for (const auto& l : links) {
            auto link = std::make_unique<CFacpLink>();
            link->m_nAddress = l[0];
            link->m_nPort = l[1];
            link->m_nPanelType = l[2];
            link->m_bStarted = l[3] != 0;
            info.m_arrLinks.push_back(std::move(link));
        }
        ASSERT_TRUE(info.SaveServerInfo(configPath));
    }

    std::vector<std::vector<int>> savedLinks() const { return coretest::savedLinks(configPath); }

    std::vector<std::vector<int>> linksInMemory() const { return linkRows(core->m_info.m_arrLinks); }

    // The file's inode and change time: a save writes a new file over the
    // old one (whose inode a later save may take again).
    static std::pair<ino_t, qint64> fileNode(const QString& path)
    {
        struct stat info {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return { info.st_ino, qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
    }

    int openLinkCalls(std::size_t driver) const { return drivers.at(driver)->count(QStringLiteral("OpenLink")); }
};

} // namespace

TEST_F(LinkStartup, FirstRunTakesTheFirstPanelsAddress)
{
    // Rows by ControllerID; the address is the panel's ID, which differs
    // from the database's key in these tables.
    const struct {
        const char* name;
        std::vector<PanelRow> panels;
        std::vector<int> link; // address, port, type, started
    } cases[] = {
        { "key 1 names address 4: stopped", { { 2, 1, 22, false, 0 }, { 1, 4, 55, false, 0 } }, { 4, 1, 55, 0 } },
        { "key 5 names address 1: started", { { 7, 3, 25, false, 0 }, { 5, 1, 160, false, 0 } }, { 1, 1, 160, 1 } },
        { "key and address both 1", { { 1, 1, 25, false, 0 } }, { 1, 1, 25, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(configPath);
        QFile::remove(dbPath);
        drivers.clear();
        makeCore();
        ASSERT_NO_FATAL_FAILURE(loadDatabase(c.panels, {}));
        ASSERT_TRUE(core->LoadServerInfo(configPath));
        EXPECT_EQ(linksInMemory(), (std::vector<std::vector<int>> { c.link }));
        ASSERT_EQ(drivers.size(), 1u) << "one driver, not a second one for the created link";
        EXPECT_EQ(core->m_nCurLink, 1);
        if (c.link[3]) {
            ASSERT_EQ(openLinkCalls(0), 1) << "opened at once, without password";
            EXPECT_EQ(drivers[0]->last("OpenLink")->args[1], c.link[0]);
            EXPECT_EQ(view.passwordPrompts, 0);
        } else {
            EXPECT_EQ(openLinkCalls(0), 0);
        }
        EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { c.link }));
    }
}

TEST_F(LinkStartup, FirstRunFailures)
{
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Open DataBase error!");
    EXPECT_EQ(boxTypes[0] & qor::MB_ICONERROR, qor::MB_ICONERROR);

    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(loadDatabase({}, {}));
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "There is no device defined.");
    EXPECT_TRUE(core->m_info.m_arrLinks.empty());
}

TEST_F(LinkStartup, FirstRunWithoutADriver)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    failDriver = true;
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    EXPECT_EQ(boxes, (std::vector<QString> { "Open Com error.", mc_StrInstanceFail }));
    EXPECT_EQ(linksInMemory(), (std::vector<std::vector<int>> { { 1, 1, 25, 1 } })) << "the record stays";
    EXPECT_FALSE(QFile::exists(configPath)) << "nothing is saved";
}

TEST_F(LinkStartup, FirstRunWhenTheSinkCannotBeAdvised)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    failAdvise = true;
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    EXPECT_EQ(boxes, (std::vector<QString> { "The event is error.", mc_StrEventCreatFail }));
    EXPECT_EQ(boxTypes[0] & qor::MB_ICONERROR, qor::MB_ICONERROR);
    EXPECT_EQ(boxTypes[1] & qor::MB_ICONERROR, qor::MB_ICONERROR);
    EXPECT_FALSE(core->m_info.m_arrLinks.at(0)->m_pDriver) << "a driver without its sink is not kept";
}

TEST_F(LinkStartup, AnUnreadableFileIsAFirstRun)
{
    ASSERT_TRUE(qortest::writeFile(configPath, QByteArray("\x05\x00\x00\x00garbage", 11)));
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    EXPECT_EQ(linksInMemory(), (std::vector<std::vector<int>> { { 1, 1, 25, 1 } }));
}

TEST_F(LinkStartup, SavedLinksAreAttachedInOrderAndStartedOnesOpened)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    writeConfig({ { 1, 1, 25, 1 }, { 5, 2, 22, 0 }, { 2, 3, 160, 1 } });
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    ASSERT_EQ(drivers.size(), 3u);
    EXPECT_EQ(openLinkCalls(0), 1);
    EXPECT_EQ(openLinkCalls(1), 0);
    EXPECT_EQ(openLinkCalls(2), 1);
    EXPECT_EQ(drivers[2]->last("OpenLink")->args, (std::vector<qint64> { 3, 2, 161, 445 }));
    EXPECT_EQ(core->m_nCurLink, 3);
    EXPECT_EQ(view.passwordPrompts, 0);
    for (const auto& link : core->m_info.m_arrLinks)
        EXPECT_TRUE(link->m_pSink && link->m_pDriver);

    // The opens complete later; both links run. They were saved started, so
    // the file is not written again: a save syncs the disk on the event
    // loop, where a busy disk would hold the panels' events.
    const auto saved = fileNode(configPath);
    ASSERT_NE(saved.first, ino_t(0));
    ASSERT_TRUE(qortest::waitUntil([&] {
        return drivers[0]->count(QStringLiteral("SendPanelCommand")) == 1
            && drivers[2]->count(QStringLiteral("SendPanelCommand")) == 1;
    }));
    EXPECT_TRUE(core->m_info.m_arrLinks[0]->m_bStarted);
    EXPECT_TRUE(core->m_info.m_arrLinks[2]->m_bStarted);
    EXPECT_EQ(fileNode(configPath), saved) << "the configuration was written again";
    EXPECT_TRUE(core->m_mapControllers.at(2).m_bActiveMaster);
    // The link loaded last is the current one, but no row was clicked: its
    // start shows on the buttons without enabling them.
    EXPECT_EQ(view.linkButtons, (std::vector<std::pair<bool, bool>> { { false, true } }));
    core->OnLinkRowSelected(2);
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, false));
    core->ClearLinkSelection();
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(false, false));
    EXPECT_EQ(core->m_nCurLink, -1);
}

TEST_F(LinkStartup, AFileWithoutLinksGetsOneDefaultLink)
{
    writeConfig({});
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    EXPECT_EQ(linksInMemory(), (std::vector<std::vector<int>> { { 1, 1, 25, 0 } }));
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(openLinkCalls(0), 0);
    EXPECT_EQ(core->m_nCurLink, -1);
}

// A site that never set its own administrator password is told so in the
// real-time log at every start, whatever hash of the built-in one its file
// holds; one with its own is not.
TEST_F(LinkStartup, TheBuiltInAdministratorPasswordIsSaidAtStart)
{
    const struct {
        const char* name;
        std::optional<QString> adminPassword; // none: as a first run leaves it
        bool said;
    } cases[] = {
        { "the built-in one, as the first run saves it", std::nullopt, true },
        { "the built-in one hashed anew", QStringLiteral("admin"), true },
        { "the site's own", QStringLiteral("Own-Pass1"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drivers.clear();
        makeCore();
        CFireServerInfo info;
        if (c.adminPassword)
            info.SetAdminPassword(*c.adminPassword);
        ASSERT_TRUE(info.SaveServerInfo(configPath));
        ASSERT_TRUE(core->LoadServerInfo(configPath));
        // The check answers through the event loop once the hash is made.
        qor::hashingThreads()->waitForDone();
        QCoreApplication::processEvents();
        const auto said = std::count_if(core->RealTimeLogRows().begin(), core->RealTimeLogRows().end(),
            [](const GridRow& row) { return row.cells.value(3).contains(QLatin1String("still the built-in one")); });
        EXPECT_EQ(said, c.said ? 1 : 0);
    }
}

TEST_F(LinkStartup, ADriverThatCannotBeMadeFailsTheLoad)
{
    writeConfig({ { 1, 1, 25, 1 }, { 2, 2, 25, 0 } });
    failDriver = true;
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    EXPECT_EQ(boxes, (std::vector<QString> { mc_StrInstanceFail }));
    failDriver = false;
    failAdvise = true;
    boxes.clear();
    EXPECT_FALSE(core->LoadServerInfo(configPath));
    EXPECT_EQ(boxes, (std::vector<QString> { mc_StrEventCreatFail }));
}

TEST_F(LinkStartup, ShutdownSavesStopsDetachesWritesTheLogAndCloses)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    writeConfig({ { 1, 1, 25, 0 }, { 2, 3, 160, 0 } });
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    ASSERT_NO_FATAL_FAILURE(connectClient());
    core->OnFacpEvent(1, 0x10, QStringLiteral("00100112"));
    core->OnFacpEvent(1, 0x100, QStringLiteral("00100112"));
    drain();
    core->m_info.m_arrLinks[1]->m_nPort = 4; // a change only the exit saves
    int released = 0;
    bool listeningAtRelease = false;
    for (FakeFacpLinkDriver* d : drivers) {
        d->onDestroyed = [&](const FakeFacpLinkDriver& driver) {
            released += driver.count(QStringLiteral("CloseLink"));
            listeningAtRelease = listeningAtRelease || core->IsListening();
        };
    }
    int afterSave = 0;
    core->Shutdown([&] {
        ++afterSave;
        CFireServerInfo atThatTime;
        ASSERT_EQ(atThatTime.LoadServerInfo(configPath), CFireServerInfo::LoadResult::Loaded);
        EXPECT_EQ(atThatTime.m_arrLinks.at(1)->m_nPort, 4) << "the configuration is saved first";
        EXPECT_TRUE(core->IsListening()) << "the clients go after it";
        EXPECT_EQ(released, 0) << "the links go after it";
    });
    EXPECT_EQ(afterSave, 1);
    EXPECT_FALSE(listeningAtRelease) << "the clients are told before the links go";
    EXPECT_EQ(released, 2) << "every link closed and released";
    EXPECT_FALSE(core->IsListening());
    ASSERT_TRUE(qortest::waitUntil([&] {
        const auto all = client->messages();
        return !all.empty() && all.back().GetId() == qor::proto::MSG_SYS_DROP_CLIENT;
    }));
    EXPECT_EQ(core->m_syslog.pendingCount(), 0u);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after-exit"));
        db.setDatabaseName(dbPath);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("select action, content, controller from syslog order by rowid")));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString();
        EXPECT_EQ(rows, (QStringList { "Connect|Login system|", "fire|fire: 00100112|1", "fault|fault: 00100112|1" }));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after-exit"));
    CFireServerInfo saved;
    ASSERT_EQ(saved.LoadServerInfo(configPath), CFireServerInfo::LoadResult::Loaded);
    EXPECT_EQ(saved.m_arrLinks.at(1)->m_nPort, 4);

    core->Shutdown([&] { ++afterSave; }); // a second exit does nothing more
    EXPECT_EQ(released, 2);
    EXPECT_EQ(afterSave, 1);
}

TEST_F(LinkStartup, DestroyingTheCoreWithAnOpenPendingReleasesEverything)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    writeConfig({ { 1, 1, 25, 1 } });
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    ASSERT_EQ(drivers.size(), 1u);
    bool released = false;
    drivers[0]->onDestroyed = [&released](const FakeFacpLinkDriver&) { released = true; };
    drivers[0]->raise(1, FACP_EVT_FIRE, QStringLiteral("00100112")); // posted, never processed
    core.reset();
    EXPECT_TRUE(released);
    // The open's result and the posted event went with their owners.
    qortest::spinFor(std::chrono::milliseconds(20));
}

TEST_F(LinkStartup, AConfigurationThatCannotBeReadStartsAFirstRunWithoutSavingOverIt)
{
    const QString gone = dir.filePath(QStringLiteral("unmounted/FireServerInfo.cfg"));
    ASSERT_TRUE(QFile::link(gone, configPath));
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    EXPECT_EQ(linksInMemory(), (std::vector<std::vector<int>> { { 1, 1, 25, 1 } }));
    // Starting and stopping the link would save: the file stays untouched.
    core->m_nCurLink = 1;
    core->StartStopLink(false);
    EXPECT_TRUE(QFileInfo(configPath).isSymLink());
    EXPECT_FALSE(QFile::exists(gone));
    const auto& rows = core->RealTimeLogRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const GridRow& row) {
        return row.cells.value(3).contains(configPath) && row.cells.value(3).contains(QStringLiteral("does not save"));
    }));
}

// A link saved as started whose serial device is missing at start (an
// adapter not there yet after a reboot) stays started, in memory and in the
// file, is tried again every few seconds with one log row, and links when
// the device appears; the operator can still stop it.
TEST_F(LinkStartup, AStartedLinkWhoseDeviceIsMissingStaysStartedAndIsTriedAgain)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, {}));
    writeConfig({ { 1, 1, 25, 1 }, { 2, 3, 160, 0 }, { 5, 2, 22, 1 } });
    const auto make = core->m_driverFactory;
    core->m_driverFactory = [make, made = 0](QString* error) mutable {
        auto driver = make(error);
        // The devices of the first and third links are missing.
        if (made++ != 1)
            static_cast<FakeFacpLinkDriver&>(*driver).results["OpenLink"] = CMD_RESULT_RS232_ERROR;
        return driver;
    };
    ASSERT_TRUE(core->LoadServerInfo(configPath));
    ASSERT_TRUE(
        qortest::waitUntil([&] { return drivers[0]->completed.size() == 1 && drivers[2]->completed.size() == 1; }));
    const auto& links = core->m_info.m_arrLinks;
    EXPECT_TRUE(links[0]->m_bStarted);
    EXPECT_TRUE(links[2]->m_bStarted);
    const auto cannotOpen = [&](int port) {
        int rows = 0;
        for (const GridRow& row : core->RealTimeLogRows())
            rows += row.cells.value(3).startsWith(QStringLiteral("Can't open The Serial Port %1;").arg(port));
        return rows;
    };
    EXPECT_EQ(cannotOpen(1), 1);
    EXPECT_EQ(cannotOpen(2), 1);

    // The next save (the operator starts the second link) keeps them started.
    core->OnLinkRowSelected(2);
    core->StartStopLink(true);
    ASSERT_TRUE(qortest::waitUntil([&] { return links[1]->m_bStarted; }));
    EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 1, 1, 25, 1 }, { 2, 3, 160, 1 }, { 5, 2, 22, 1 } }));

    // Tried again every few seconds, told once.
    const auto ticks = [&](unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            core->OnTimer();
        qortest::spinFor(std::chrono::milliseconds(20));
    };
    ticks(CFireServerCore::LinkRetryTicks - 1);
    EXPECT_EQ(openLinkCalls(0), 1) << "not before the pause is over";
    ticks(1);
    ASSERT_TRUE(qortest::waitUntil([&] { return drivers[0]->completed.size() == 2; }));
    EXPECT_EQ(openLinkCalls(2), 2);
    EXPECT_EQ(cannotOpen(1), 1);
    EXPECT_TRUE(links[0]->m_bStarted);

    // The operator stops the third link; the first one's device appears.
    core->OnLinkRowSelected(3);
    core->StartStopLink(true);
    EXPECT_FALSE(links[2]->m_bStarted);
    drivers[0]->results["OpenLink"] = CMD_RESULT_SUCCESSFUL;
    ticks(CFireServerCore::LinkRetryTicks);
    ASSERT_TRUE(qortest::waitUntil([&] { return drivers[0]->count(QStringLiteral("SendPanelCommand")) == 1; }))
        << "linked, and the session starts";
    EXPECT_EQ(openLinkCalls(2), 2) << "a stopped link is not tried again";
    EXPECT_TRUE(links[0]->m_bStarted);
    const auto& rows = core->RealTimeLogRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].cells.value(3), QStringLiteral("Serial Port1 Is Opened"));
    EXPECT_EQ(rows.back().cells.value(3), CFireServerCore::LearningText(1, false));
    ticks(CFireServerCore::LinkRetryTicks);
    EXPECT_EQ(openLinkCalls(0), 3) << "a linked link is not opened again";
    EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 1, 1, 25, 1 }, { 2, 3, 160, 1 }, { 5, 2, 22, 0 } }));
}
