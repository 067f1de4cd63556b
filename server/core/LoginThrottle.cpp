#include "LoginThrottle.h"

#include "TickCount.h"

#include <QHostAddress>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <tuple>

LoginThrottle::LoginThrottle()
    // Half the machine, and few enough that a flood's checks hold only a
    // few of the client slots: a flood is answered more slowly, never at
    // the cost of the event loop, of what else runs here, or of a slot.
    : m_maxRunning(qBound(1, QThread::idealThreadCount() / 2, MaxChecksRunningLimit))
    , m_clock(qor::monotonicMs)
{
}

QString LoginThrottle::NetworkOf(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4 & 0xffffff00u).toString() + QStringLiteral("/24");
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

LoginThrottle::Login LoginThrottle::LoginOf(const QHostAddress& address, const QString& name)
{
    return { address.toString(), NetworkOf(address), name };
}

void LoginThrottle::SetDelays(qint64 firstMs, qint64 maxMs)
{
    m_firstDelayMs = firstMs;
    m_maxDelayMs = maxMs;
}

void LoginThrottle::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(qor::monotonicMs);
}

void LoginThrottle::SetMaxChecksRunning(int checks)
{
    m_maxRunning = qMax(1, checks);
    Pump();
}

qint64 LoginThrottle::DelayMs(int failures) const
{
    if (failures < FreeFailures)
        return 0;
    qint64 delay = m_firstDelayMs;
    for (int i = FreeFailures; i < failures && delay < m_maxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, m_maxDelayMs);
}

bool LoginThrottle::Rank::operator>(const Rank& other) const
{
    // Fewer failures, an address turned away (the earlier, the higher) and
    // an earlier order rank higher.
    const auto waited = [](qint64 ms) { return std::pair(ms >= 0, ms >= 0 ? -ms : 0); };
    return std::tuple(trusted, freshName, -failures, waited(turnedAwayMs), -qint64(order))
        > std::tuple(other.trusted, other.freshName, -other.failures, waited(other.turnedAwayMs), -qint64(other.order));
}

void LoginThrottle::Forget(NetworkState& state, qint64 nowMs) const
{
    if ((state.failures > 0 || !state.failedNames.empty() || state.tooManyNames)
        && nowMs - state.lastFailureMs >= ForgetAfterMs) {
        state.failures = 0;
        state.failedNames.clear();
        state.tooManyNames = false;
    }
}

void LoginThrottle::EraseIfIdle(Networks::iterator it)
{
    const NetworkState& state = it->second;
    if (state.waiting.empty() && state.running == 0 && !state.timerArmed && state.failures == 0
        && state.failedNames.empty() && !state.tooManyNames)
        m_networks.erase(it);
}

void LoginThrottle::Sweep()
{
    // Networks whose failures are forgotten and that have nothing going on
    // leave the table, however many peers have come and gone.
    const qint64 now = m_clock();
    for (auto it = m_networks.begin(); it != m_networks.end();) {
        Forget(it->second, now);
        EraseIfIdle(it++);
    }
    if (m_networks.size() <= MaxNetworks)
        return;
    // A flood of ever new networks: the ones that failed longest ago and
    // have nothing going on are forgotten first, down to three quarters.
    std::vector<Networks::iterator> idle;
    for (auto it = m_networks.begin(); it != m_networks.end(); ++it) {
        const NetworkState& state = it->second;
        if (state.waiting.empty() && state.running == 0 && !state.timerArmed)
            idle.push_back(it);
    }
    std::sort(idle.begin(), idle.end(),
        [](const auto& a, const auto& b) { return a->second.lastFailureMs < b->second.lastFailureMs; });
    for (const auto& it : idle) {
        if (m_networks.size() <= MaxNetworks * 3 / 4)
            break;
        m_networks.erase(it);
    }
}

void LoginThrottle::Enqueue(const Login& login, Start start, Wanted wanted)
{
    if (m_networks.size() > m_sweepAbove) {
        Sweep();
        m_sweepAbove = std::clamp(2 * m_networks.size(), SweepAboveNetworks, MaxNetworks);
    }
    NetworkState& state = m_networks[login.network];
    // A peer that reconnects for every try leaves a check behind each time;
    // the ones whose connection went are dropped here, so what waits for
    // a network is bounded by its connections.
    std::erase_if(state.waiting, [](const Check& check) { return check.wanted && !check.wanted(); });
    state.waiting.push_back({ m_nextOrder++, login.address, login.name, std::move(start), std::move(wanted) });
    m_queued.insert(login.network);
    Pump();
}

void LoginThrottle::NoteTurnedAway(const QHostAddress& address)
{
    const qint64 now = m_clock();
    const QString key = address.toString();
    auto [it, added] = m_turnedAway.try_emplace(key, TurnedAway { now, now });
    if (!added) {
        if (now - it->second.lastMs >= ForgetTurnedAwayMs)
            it->second.firstMs = now;
        it->second.lastMs = now;
    }
    m_turnedAwayOrder.emplace_back(key, now);
    // The least recently turned away go first; entries of an address that
    // was turned away again since are stale and go with them.
    const auto stale = [this](const std::pair<QString, qint64>& entry) {
        const auto found = m_turnedAway.find(entry.first);
        return found == m_turnedAway.end() || found->second.lastMs != entry.second;
    };
    while (!m_turnedAwayOrder.empty()
        && (stale(m_turnedAwayOrder.front()) || m_turnedAway.size() > MaxTurnedAway
            || now - m_turnedAwayOrder.front().second >= ForgetTurnedAwayMs)) {
        if (!stale(m_turnedAwayOrder.front()))
            m_turnedAway.erase(m_turnedAwayOrder.front().first);
        m_turnedAwayOrder.pop_front();
    }
    // One address turned away again and again leaves stale entries behind
    // its newest: they are cleared out when they outnumber the live ones.
    if (m_turnedAwayOrder.size() > 2 * m_turnedAway.size() + 64)
        std::erase_if(m_turnedAwayOrder, stale);
}

qint64 LoginThrottle::TurnedAwaySinceMs(const QHostAddress& address)
{
    const auto it = m_turnedAway.find(address.toString());
    if (it == m_turnedAway.end())
        return -1;
    if (m_clock() - it->second.lastMs >= ForgetTurnedAwayMs) {
        m_turnedAway.erase(it);
        return -1;
    }
    return it->second.firstMs;
}

void LoginThrottle::ForgetTurnedAway(const QString& address)
{
    // Its entries in the order are stale from now on.
    m_turnedAway.erase(address);
}

void LoginThrottle::NoteSuccess(NetworkState& state, const Login& login)
{
    // The name is right from here again; the network's count stays, or an
    // operator logging in from a flood's network would let it start over.
    std::erase(state.failedNames, login.name);
    if (m_trusted.size() < MaxTrustedAddresses)
        m_trusted.insert(login.address);
}

void LoginThrottle::Finished(const Login& login, bool failed)
{
    ForgetTurnedAway(login.address);
    const auto it = m_networks.find(login.network);
    if (it == m_networks.end())
        return;
    NetworkState& state = it->second;
    if (state.running > 0) {
        --state.running;
        --m_running;
    }
    if (failed) {
        Forget(state, m_clock());
        ++state.failures;
        state.lastFailureMs = m_clock();
        if (IsFreshName(state, login.name)) {
            if (int(state.failedNames.size()) < MaxFailedNames)
                state.failedNames.push_back(login.name);
            else
                state.tooManyNames = true;
        }
    } else {
        NoteSuccess(state, login);
    }
    Pump();
    if (const auto still = m_networks.find(login.network); still != m_networks.end())
        EraseIfIdle(still);
}

void LoginThrottle::Succeeded(const Login& login)
{
    ForgetTurnedAway(login.address);
    const auto it = m_networks.find(login.network);
    if (it == m_networks.end()) {
        if (m_trusted.size() < MaxTrustedAddresses)
            m_trusted.insert(login.address);
        return;
    }
    NoteSuccess(it->second, login);
    // Its failed names may have held checks back that are due now.
    Pump();
}

bool LoginThrottle::IsFreshName(const NetworkState& state, const QString& name) const
{
    return !state.tooManyNames
        && std::find(state.failedNames.begin(), state.failedNames.end(), name) == state.failedNames.end();
}

LoginThrottle::Check* LoginThrottle::DueCheck(const QString& network, NetworkState& state, qint64 nowMs, Rank& rank)
{
    Forget(state, nowMs);
    Check* best = nullptr;
    for (Check& check : state.waiting) {
        const auto turnedAway = m_turnedAway.find(check.address);
        const Rank r { IsTrusted(check.address), IsFreshName(state, check.name), state.failures,
            turnedAway == m_turnedAway.end() ? -1 : turnedAway->second.firstMs, check.order };
        if (!best || r > rank) {
            best = &check;
            rank = r;
        }
    }
    // A name that never failed here is not held back; a failed one waits
    // after the network's last failure (and so does every other failed
    // one, as the best of them does).
    if (!best || rank.freshName)
        return best;
    const qint64 due = state.failures == 0 ? nowMs : state.lastFailureMs + DelayMs(state.failures);
    if (nowMs >= due)
        return best;
    if (!state.timerArmed) {
        state.timerArmed = true;
        QTimer::singleShot(std::chrono::milliseconds(due - nowMs), &m_timers, [this, network] {
            const auto found = m_networks.find(network);
            if (found == m_networks.end())
                return;
            found->second.timerArmed = false;
            Pump();
            if (const auto still = m_networks.find(network); still != m_networks.end())
                EraseIfIdle(still);
        });
    }
    return nullptr;
}

void LoginThrottle::Pump()
{
    while (m_running < m_maxRunning) {
        const qint64 now = m_clock();
        Networks::iterator bestNetwork = m_networks.end();
        Check* best = nullptr;
        Rank bestRank;
        for (auto name = m_queued.begin(); name != m_queued.end();) {
            const auto it = m_networks.find(*name);
            if (it == m_networks.end() || it->second.waiting.empty()) {
                name = m_queued.erase(name);
                continue;
            }
            NetworkState& state = it->second;
            Rank rank;
            Check* check = state.running < MaxChecksPerNetwork ? DueCheck(*name, state, now, rank) : nullptr;
            if (check && (!best || rank > bestRank)) {
                best = check;
                bestRank = rank;
                bestNetwork = it;
            }
            ++name;
        }
        if (!best)
            return;
        const QString network = bestNetwork->first;
        std::deque<Check>& waiting = bestNetwork->second.waiting;
        const auto found = std::find_if(waiting.begin(), waiting.end(), [best](const Check& c) { return &c == best; });
        Check check = std::move(*found);
        waiting.erase(found);
        ++bestNetwork->second.running;
        ++m_running;
        // A check that has nothing to check gives its place back at once.
        // (The start may answer at once and so come back in here: the
        // network is looked up again.)
        if (!check.start()) {
            --m_running;
            if (const auto it = m_networks.find(network); it != m_networks.end()) {
                --it->second.running;
                EraseIfIdle(it);
            }
        }
    }
}

int LoginThrottle::Failures(const QString& network) const
{
    const auto it = m_networks.find(network);
    return it == m_networks.end() ? 0 : it->second.failures;
}

int LoginThrottle::Running(const QString& network) const
{
    const auto it = m_networks.find(network);
    return it == m_networks.end() ? 0 : it->second.running;
}

int LoginThrottle::Waiting(const QString& network) const
{
    const auto it = m_networks.find(network);
    return it == m_networks.end() ? 0 : int(it->second.waiting.size());
}
