#include "ClsQorFire.h"
#include "FakeFireApiCtl.h"
#include "ModComm.h"
#include "MonitorBitmap.h"
#include "MonitorLanguage.h"
#include "MonitorPublic.h"
#include "MonitorState.h"

#include "TestSupport.h"
#include "TickCount.h"

#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace qor::monitor;

TEST(MonitorTexts, CommandResults)
{
    const ModLng texts = ModLng::english();
    const std::vector<std::pair<int, QString>> cases = { { 0, "Successful" }, { 1, "Busy" }, { 2, "ParamInvalide" },
        { 3, "ShakeHandFail" }, { 4, "QorComError" }, { 5, "ReplyError" }, { 6, "ReplyTimeout" }, { 10, "Rs232Error" },
        { 255, "NOTCommand" }, { 7, "" }, { 254, "" }, { -1, "" } };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(GetCommandResultText(texts, code), text) << code;
}

TEST(MonitorTexts, DeviceStatusByFirstBitAndProjectType)
{
    const ModLng texts = ModLng::english();
    struct Case {
        int projectType;
        int stat;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0x210, "DISABLE" },
        { 1, 0x210, "DISABLE" },
        { 0, 0x90, "FIRE" },
        { 0, 0x80, "ACTION" },
        { 1, 0x80, "Plant" },
        { 0, 0x120, "FAULT" },
        { 1, 0x20, "Start" },
        { 0, 0x400, "" },
        { 0, 0x40, "" },
        { 0, 0, "NORMAL" },
        { 1, 0, "NORMAL" },
        { 2, 0x10, "" },
        { 2, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceStatusText(texts, c.projectType, c.stat), c.text) << c.projectType << " " << c.stat;
}

TEST(MonitorProcedures, PadString)
{
    struct Case {
        const char* text;
        const char* fill;
        int width;
        int align;
        const char* result;
    };
    const Case cases[] = {
        { "5", "0", 2, 1, "05" },
        { "5", "0", 2, 0, "50" },
        { "123", "0", 2, 1, "00" },
        { "12", "0", 2, 1, "12" },
        { "7", "xy", 3, 1, "xx7" },
        { "7", "", 3, 1, "" },
        { "7", "0", -1, 1, "" },
        { "", "0", 0, 1, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadString(c.text, c.fill, c.width, c.align), c.result) << c.text << "/" << c.width;
}

TEST(MonitorProcedures, DelayGoesOnAfterHalfASecondWhileEventsRun)
{
    const qint64 start = qor::tickCount();
    qint64 resumed = -1;
    bool otherEventRan = false;
    QObject owner;
    Delay(&owner, [&] { resumed = qor::tickCount(); });
    QTimer::singleShot(10, [&] { otherEventRan = true; });
    ASSERT_TRUE(qortest::waitUntil([&] { return resumed >= 0; }, std::chrono::seconds(10)));
    EXPECT_GE(resumed - start, 500);
    EXPECT_TRUE(otherEventRan) << "window events run during the pause";
}

TEST(MonitorProcedures, APauseWhoseOwnerIsGoneNeverGoesOn)
{
    bool ranForGoneOwner = false;
    bool ranForKeptOwner = false;
    bool ranWithoutOwner = false;
    QObject kept;
    {
        auto gone = std::make_unique<QObject>();
        Delay(gone.get(), [&] { ranForGoneOwner = true; });
    }
    Delay(nullptr, [&] { ranWithoutOwner = true; });
    Delay(&kept, [&] { ranForKeptOwner = true; });
    ASSERT_TRUE(qortest::waitUntil([&] { return ranForKeptOwner; }, std::chrono::seconds(10)));
    EXPECT_FALSE(ranForGoneOwner);
    EXPECT_FALSE(ranWithoutOwner);
}

TEST(MonitorBitmaps, TheIconsTopLeftColourIsTransparent)
{
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(200, 0, 0);
    const QRgb blue = qRgb(0, 0, 200);
    const QRgb background = qRgb(0, 120, 0);
    // Top-left white: every white pixel lets the plan show through.
    QImage whiteKeyed(2, 2, QImage::Format_RGB32);
    whiteKeyed.fill(white);
    whiteKeyed.setPixel(1, 1, red);
    // Top-left blue: the white pixels are drawn.
    QImage blueKeyed(2, 2, QImage::Format_RGB32);
    blueKeyed.fill(white);
    blueKeyed.setPixel(0, 0, blue);
    for (const auto& [icon, whiteShows] : { std::pair { whiteKeyed, false }, std::pair { blueKeyed, true } }) {
        QImage plan(4, 4, QImage::Format_RGB32);
        plan.fill(background);
        DrawTransparentBitmap(icon, plan, 0, 0, 4, 4, white);
        EXPECT_EQ(plan.pixel(0, 3), whiteShows ? white : background);
        EXPECT_EQ(plan.pixel(3, 3), whiteShows ? white : red);
        EXPECT_EQ(plan.pixel(0, 0), background) << "the key pixel itself";
    }
}

TEST(MonitorProcedures, PrintNoteAndWaitPrintsThenPausesAndIgnoresAFailedPrint)
{
    struct Case {
        const char* name;
        bool controlMissing;
        qor::com::HRESULT hr;
    };
    const Case cases[] = {
        { "printed", false, qor::com::S_OK },
        { "the print call fails", false, qor::com::E_FAIL },
        { "no control", true, qor::com::S_OK },
    };
    for (const Case& c : cases) {
        FakeFireApiCtl fake;
        fake.hr = c.hr;
        MonitorState state;
        state.makeFireApi = [&](MonitorState& s) -> std::shared_ptr<ClsQorFire> {
            if (c.controlMissing)
                throw std::runtime_error("the control is not registered");
            return std::make_shared<ClsQorFire>(s, [&fake](IQorFireApiCtl** pp) { return fake.Create(pp); });
        };
        const qint64 start = qor::tickCount();
        qint64 resumed = -1;
        QObject owner;
        PrintNoteAndWait(state, &owner, QStringLiteral("FIRE 001002 hall"), [&] { resumed = qor::tickCount(); });
        EXPECT_EQ(resumed, -1) << c.name << ": the caller goes on only after the pause";
        ASSERT_TRUE(qortest::waitUntil([&] { return resumed >= 0; }, std::chrono::seconds(10))) << c.name;
        EXPECT_GE(resumed - start, 500) << c.name;
        EXPECT_EQ(state.HasFireApi(), !c.controlMissing) << c.name;
        ASSERT_EQ(fake.calls.size(), c.controlMissing ? 0u : 1u) << c.name;
        if (!c.controlMissing) {
            EXPECT_EQ(fake.calls[0].method, "PrintNote") << c.name;
            EXPECT_EQ(fake.calls[0].args.value(0).toInt(), 1) << c.name;
            EXPECT_EQ(fake.calls[0].args.value(1).toString(), "FIRE 001002 hall") << c.name;
        }
    }
}
