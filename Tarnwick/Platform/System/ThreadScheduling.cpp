/*
 * Wraps the Linux calls that list a process's threads, confine them to CPUs, and read or change
 * their nice level and policy. ThreadPriority::raise() makes the direct attempt first and hands a
 * permission refusal to askRealtimeKit(), which blocks on D-Bus calls with a time limit. What
 * those calls teach is kept in one store for the whole process, keyed by bus, service and path and
 * guarded by mutexes, so separate ThreadPriority objects share it. Kernel failures travel as
 * std::error_code values made from errno.
 */
#include "Tarnwick/Platform/System/ThreadScheduling.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QMutex>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>

namespace tarnwick {

namespace {

// Has to be called straight after the failing system call, before another call can overwrite
// errno.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// A listed thread can end before it is touched; confine() uses this to pass over such a thread
// instead of reporting a failure.
bool isGone(const std::error_code& error)
{
    return error == std::errc::no_such_process;
}

} // namespace

Result<std::vector<pid_t>, std::error_code> ProcessThreads::list()
{
    std::vector<pid_t> threads;
    std::error_code error;
    // The error_code overloads report a failure instead of throwing. The loop stops on an error as
    // well as at the end, so `error` is checked again below to tell a complete list from one
    // broken off.
    for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().native();
        pid_t thread = 0;
        const auto [last, parseError] = std::from_chars(name.data(), name.data() + name.size(), thread);
        // The whole name has to be a number: for "12ab" from_chars would give 12 but stop at the
        // "a", and the entry is skipped.
        if (parseError == std::errc() && last == name.data() + name.size())
            threads.push_back(thread);
    }
    if (error)
        return error;
    return threads;
}

pid_t ProcessThreads::current()
{
    return gettid();
}

CpuSet::CpuSet(const std::vector<int>& cpus)
{
    for (const int cpu : cpus) {
        Q_ASSERT(cpu >= 0);
        const auto word = std::size_t(cpu / wordBits);
        if (m_words.size() <= word)
            m_words.resize(word + 1);
        // With 64-bit words, CPU 70 is bit 6 of word 1. A CPU named twice sets the same bit again.
        // The vector grows only to a word that then gets a bit, so no trailing zero word arises
        // and trim() is not needed here.
        m_words[word] |= 1UL << (cpu % wordBits);
    }
}

Result<CpuSet, std::error_code> CpuSet::ofProcess()
{
    // The kernel takes 0 for the calling thread, so the answer depends on which thread asks.
    return ofThread(0);
}

Result<CpuSet, std::error_code> CpuSet::ofThread(pid_t thread)
{
    // The kernel refuses a mask shorter than its count of possible CPUs, which may exceed
    // the 1024 of a cpu_set_t.
    constexpr std::size_t maxWords = (1 << 16) / wordBits;
    std::vector<unsigned long> words(sizeof(cpu_set_t) / sizeof(unsigned long));
    while (sched_getaffinity(thread, words.size() * sizeof(unsigned long), reinterpret_cast<cpu_set_t*>(words.data()))
           != 0) {
        // EINVAL is the answer to a mask that is too short, so the buffer doubles and the call is
        // repeated: with 64-bit words from 16 words (1024 CPUs) up to 1024 words (65536 CPUs). At
        // that size EINVAL is returned like any other error, which keeps the loop finite.
        if (errno != EINVAL || words.size() >= maxWords)
            return lastError();
        words.resize(words.size() * 2);
    }
    CpuSet set;
    set.m_words = std::move(words);
    // The buffer is usually longer than the highest CPU needs; without the trim this set would
    // differ from an equal one built from a list of CPUs.
    set.trim();
    return set;
}

void CpuSet::trim()
{
    while (!m_words.empty() && m_words.back() == 0)
        m_words.pop_back();
}

int CpuSet::count() const
{
    int count = 0;
    for (const unsigned long word : m_words)
        count += std::popcount(word);
    return count;
}

bool CpuSet::contains(int cpu) const
{
    const auto word = std::size_t(cpu / wordBits);
    // A negative number is ruled out before the shift, whose count would be negative too, and a
    // CPU beyond the last word is simply not in the set.
    return cpu >= 0 && word < m_words.size() && (m_words[word] >> (cpu % wordBits)) & 1UL;
}

bool CpuSet::isWithin(const CpuSet& other) const
{
    for (std::size_t i = 0; i < m_words.size(); ++i) {
        // Words the other set does not have count as zero, so a CPU beyond its end makes the
        // answer false. An empty set is within every set.
        const unsigned long allowed = i < other.m_words.size() ? other.m_words[i] : 0;
        if (m_words[i] & ~allowed)
            return false;
    }
    return true;
}

std::vector<int> CpuSet::cpus() const
{
    std::vector<int> cpus;
    for (std::size_t i = 0; i < m_words.size(); ++i) {
        // `word &= word - 1` clears the lowest set bit, so the CPUs come out in ascending order:
        // 0b1010 gives 1, becomes 0b1000, gives 3 and becomes 0.
        for (unsigned long word = m_words[i]; word != 0; word &= word - 1)
            cpus.push_back(int(i) * wordBits + std::countr_zero(word));
    }
    return cpus;
}

std::error_code CpuSet::applyTo(pid_t thread) const
{
    // An empty set still goes to the kernel, which refuses it.
    static const unsigned long none = 0;
    const unsigned long* words = m_words.empty() ? &none : m_words.data();
    const std::size_t size = std::max<std::size_t>(m_words.size(), 1) * sizeof(unsigned long);
    if (sched_setaffinity(thread, size, reinterpret_cast<const cpu_set_t*>(words)) != 0)
        return lastError();
    return {};
}

// Handles each thread by itself, so one failure does not stop the rest. For the set {0, 1}, a
// thread allowed {1} keeps its narrower mask, while one allowed {0, 1, 2} is set to {0, 1} and
// listed as confined.
CpuSet::Confinement CpuSet::confine(const std::vector<pid_t>& threads) const
{
    Confinement confinement;
    for (const pid_t thread : threads) {
        const Result<CpuSet, std::error_code> allowed = ofThread(thread);
        if (!allowed) {
            if (!isGone(allowed.error()))
                confinement.failed.push_back({thread, allowed.error()});
            continue;
        }
        if (allowed.value().isWithin(*this))
            continue;
        // The thread may also have ended since its mask was read, so the same test for a gone
        // thread is needed a second time.
        if (const std::error_code error = applyTo(thread)) {
            if (!isGone(error))
                confinement.failed.push_back({thread, error});
            continue;
        }
        confinement.confined.push_back(thread);
    }
    return confinement;
}

Result<ThreadLevel, std::error_code> ThreadLevel::of(pid_t thread)
{
    // -1 is a nice level too: only errno tells a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    if (nice == -1 && errno != 0)
        return lastError();
    const int policy = sched_getscheduler(thread);
    if (policy < 0)
        return lastError();
    // The kernel reports the reset-on-fork flag within the policy; left in, it would keep the
    // value from matching SCHED_IDLE and the other constants.
    return ThreadLevel{nice, policy & ~SCHED_RESET_ON_FORK};
}

bool ThreadLevel::isBackground() const
{
    return policy == SCHED_IDLE || nice == lowestNice;
}

QString ThreadLevel::describe() const
{
    QString name;
    switch (policy) {
    case SCHED_OTHER:
        name = QStringLiteral("normal");
        break;
    case SCHED_BATCH:
        name = QStringLiteral("batch");
        break;
    case SCHED_IDLE:
        name = QStringLiteral("idle");
        break;
    case SCHED_FIFO:
    case SCHED_RR:
        name = QStringLiteral("real-time");
        break;
    default:
        // A policy without a name here still shows in the log, by its number.
        name = QString::number(policy);
        break;
    }
    return QStringLiteral("nice %1, %2 policy").arg(nice).arg(name);
}

QString PriorityRaise::describe() const
{
    const QString directText = QString::fromStdString(direct.message());
    switch (way) {
    case Way::directly:
        return QStringLiteral("raised directly to nice %1").arg(nice);
    case Way::byRealtimeKit:
        return QStringLiteral("raised by RealtimeKit to nice %1 (directly: %2)").arg(nice).arg(directText);
    case Way::notRaised:
        break;
    }
    // Empty when RealtimeKit was not tried: raise() turns to it only after a permission error, and
    // askRealtimeKit() gives a reason with each failure.
    if (realtimeKit.isEmpty())
        return QStringLiteral("not raised: %1").arg(directText);
    return QStringLiteral("not raised: %1; RealtimeKit: %2").arg(directText, realtimeKit);
}

namespace {

const QString realtimeKitInterface = QStringLiteral("org.freedesktop.RealtimeKit1");

// What was learnt of each bus and service (key), for the rest of the process.
template <typename T>
class Learnt {
public:
    // Hands out a copy made under the lock, so nobody holds a reference into the hash while
    // another thread adds to it.
    std::optional<T> of(const QString& key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key) ? std::optional(m_values.value(key)) : std::nullopt;
    }
    void add(const QString& key, const T& value)
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, T> m_values;
};

// Asking again would cost every raise a round trip or a timeout (a hot key's, every
// time-critical thread of every recording): buses and services found missing, with why, and
// RealtimeKit's minimum level, which is its configuration.
struct Findings {
    Learnt<QString> absences;
    Learnt<int> minNice;
};

Findings& findings()
{
    // Built on first use; the language makes that initialisation safe when several threads arrive
    // at once.
    static Findings instance;
    return instance;
}

// Tells lasting absence from a passing failure. A timeout or a denied access falls to the default,
// is not written down, and so the next raise asks again.
bool meansAbsent(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

QString textOf(const QDBusError& error)
{
    return QStringLiteral("%1: %2").arg(error.name(), error.message());
}

} // namespace

std::error_code ThreadPriority::setNice(pid_t thread, int nice)
{
    // With PRIO_PROCESS, Linux takes a thread id and sets that thread alone.
    if (setpriority(PRIO_PROCESS, id_t(thread), nice) != 0)
        return lastError();
    return {};
}

Result<ThreadLevel, std::error_code> ThreadPriority::lowerToBackground()
{
    const pid_t self = ProcessThreads::current();
    // What is refused shows in the level answered.
    [[maybe_unused]] const std::error_code niced = setNice(self, ThreadLevel::lowestNice);
    // The policies that are not real-time accept only a static priority of 0, which the empty
    // braces give.
    const sched_param none{};
    [[maybe_unused]] const int idled = sched_setscheduler(self, SCHED_IDLE, &none);
    return ThreadLevel::of(self);
}

ThreadPriority::RealtimeKit ThreadPriority::systemRealtimeKit()
{
    return {QDBusConnection::systemBus()};
}

ThreadPriority::ThreadPriority() : m_direct(&ThreadPriority::setNice) { }

ThreadPriority::ThreadPriority(DirectAttempt direct, RealtimeKit realtimeKit)
    : m_direct(std::move(direct)), m_realtimeKit(std::move(realtimeKit))
{
}

PriorityRaise ThreadPriority::raise(pid_t thread, int nice) const
{
    const std::error_code refusal = m_direct(thread, nice);
    if (!refusal)
        return {PriorityRaise::Way::directly, nice, {}, {}};
    // Only missing privilege is something RealtimeKit can make up for. Any other error, such as
    // that of a thread that has ended, is returned as it is, with no RealtimeKit reason.
    if (refusal != std::errc::operation_not_permitted && refusal != std::errc::permission_denied)
        return {PriorityRaise::Way::notRaised, 0, refusal, {}};
    return askRealtimeKit(thread, nice, refusal);
}

namespace {

// Why a call failed; a bus or service found missing is written down.
QString failureOf(const QDBusMessage& reply, const QString& key)
{
    const QDBusError error(reply);
    const QString reason = textOf(error);
    if (meansAbsent(error))
        findings().absences.add(key, reason);
    return reason;
}

// RealtimeKit's minimum nice level, asked once a bus and service; why not.
Result<int, QString> minNiceOf(const ThreadPriority::RealtimeKit& realtimeKit, const QString& key)
{
    // The store is not locked during the D-Bus call below, so two threads may both find nothing
    // and both ask; the later add() then replaces the earlier value.
    if (const std::optional<int> known = findings().minNice.of(key))
        return *known;
    QDBusMessage get = QDBusMessage::createMethodCall(realtimeKit.service, realtimeKit.path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << realtimeKitInterface << QStringLiteral("MinNiceLevel");
    const QDBusMessage limit = realtimeKit.bus.call(get, QDBus::Block, ThreadPriority::callTimeoutMs);
    if (limit.type() != QDBusMessage::ReplyMessage)
        return failureOf(limit, key);
    // Properties.Get wraps the value in a D-Bus variant, which is unwrapped here. A reply without
    // arguments gives an invalid QVariant, which the type check below turns away.
    const QVariant level = limit.arguments().value(0).value<QDBusVariant>().variant();
    if (level.metaType().id() != QMetaType::Int)
        return QStringLiteral("MinNiceLevel is no integer but %1").arg(level.typeName());
    findings().minNice.add(key, level.toInt());
    return level.toInt();
}

} // namespace

// Goes from the cheapest check to the dearest: an absence already known, the connection, the
// minimum level, and only then the request itself. With nothing remembered it makes two blocking
// calls, each limited by callTimeoutMs.
PriorityRaise ThreadPriority::askRealtimeKit(pid_t thread, int nice, std::error_code refusal) const
{
    const RealtimeKit realtimeKit = m_realtimeKit ? *m_realtimeKit : systemRealtimeKit();
    // The line breaks keep the three parts apart. Connections of the same name share their
    // findings, so a different service or path is needed to be asked afresh.
    const QString key = realtimeKit.bus.name() + QLatin1Char('\n') + realtimeKit.service + QLatin1Char('\n')
        + realtimeKit.path;
    // Each failure from here on carries both reasons, the direct refusal and RealtimeKit's.
    const auto notRaised = [refusal](const QString& reason) {
        return PriorityRaise{PriorityRaise::Way::notRaised, 0, refusal, reason};
    };
    if (const std::optional<QString> reason = findings().absences.of(key))
        return notRaised(*reason);
    if (!realtimeKit.bus.isConnected()) {
        const QString reason = QStringLiteral("no bus (%1)").arg(textOf(realtimeKit.bus.lastError()));
        findings().absences.add(key, reason);
        return notRaised(reason);
    }
    const Result<int, QString> minNice = minNiceOf(realtimeKit, key);
    if (!minNice)
        return notRaised(minNice.error());
    // RealtimeKit refuses a level below its minimum rather than granting the minimum.
    const int granted = std::max(nice, minNice.value());
    // Nice 0 is the normal level, so a minimum of 0 or more leaves nothing to raise to.
    if (granted >= 0)
        return notRaised(QStringLiteral("MinNiceLevel is %1").arg(minNice.value()));

    QDBusMessage make = QDBusMessage::createMethodCall(realtimeKit.service, realtimeKit.path, realtimeKitInterface,
                                                       QStringLiteral("MakeThreadHighPriority"));
    // D-Bus matches a method by its exact argument types, here an unsigned 64-bit thread id and a
    // signed 32-bit level; a plain pid_t would be sent as a 32-bit integer.
    make << QVariant::fromValue(quint64(thread)) << QVariant::fromValue(qint32(granted));
    const QDBusMessage made = realtimeKit.bus.call(make, QDBus::Block, callTimeoutMs);
    if (made.type() != QDBusMessage::ReplyMessage)
        return notRaised(failureOf(made, key));
    // The direct refusal is kept even on success, since describe() logs it beside the level
    // granted.
    return {PriorityRaise::Way::byRealtimeKit, granted, refusal, {}};
}

} // namespace tarnwick
