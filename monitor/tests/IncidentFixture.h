#pragma once

// The client's event path as the main window composes it, with the alarm
// side too: the dispatch with its processors, the panel-wide actions and the
// alarm indication with the sounds, every timer on the one test clock. The
// dispatch and the indication tick as the window's timers do, started
// together, so that two timers falling due in the same moment meet exactly
// as in the running program.

#include "AlarmIndication.h"
#include "DispatchFixture.h"
#include "UndrawnTree.h"
#include "ZoneTreeLogic.h"

#include <QDir>

namespace incidenttest {

using namespace qor::monitor;
using dispatchtest::kData;
using dispatchtest::ProjectDevice;
using dispatchtest::ProjectZone;

inline QString soundFile(const char* file)
{
    return QDir(kData).filePath(QString::fromLatin1(file));
}

class IncidentFixture : public dispatchtest::DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        view.indication = &indication;
        // The recount the window runs: the counters, zone flags and newest fire.
        dispatch.recount = [this] {
            ++recounts;
            SetDeviceEvent(state);
        };
    }

    // The window's two timers from now on, in the order given.
    void startTimers(bool dispatchFirst = true)
    {
        if (dispatchFirst) {
            dispatch.TimerStatus.start();
            indication.TimerDraw.start();
        } else {
            indication.TimerDraw.start();
            dispatch.TimerStatus.start();
        }
    }
    void stopTimers()
    {
        dispatch.TimerStatus.stop();
        indication.TimerDraw.stop();
    }

    UndrawnTree treeView;
    ZoneTreeLogic tree { state, window, treeView };
    AlarmIndication indication { state, texts, window, sounds, tree, clock };
};

} // namespace incidenttest
