/*
 * Answers questions about the sound server's inputs over one shared connection, made on first use.
 * The public functions go to the Registry, which reconnects if it must and reads an Inventory,
 * from which the chosen or default input is picked; only the device list is cached. The server's
 * change callback raises a generation number, which outdates that cache, and then tells the
 * watchers. The server is asked with m_mutex held, so callers queue behind one another and may
 * block.
 */
#include "Tarnwick/Platform/Media/Microphones.h"

#include "Tarnwick/Platform/Media/MicrophoneWatch.h"
#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <QHashFunctions>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tarnwick {

namespace {

struct Source {
    QByteArray name;
    QString description;
    double rate = 0;
};

// What the server has now: its inputs and the name of its default source.
struct Inventory {
    QList<Source> inputs;
    QByteArray defaultSource;

    // The pointer leads into `inputs`, so it is good only while this Inventory lives and its list
    // is unchanged.
    const Source* find(const QByteArray& name) const
    {
        for (const Source& s : inputs) {
            if (s.name == name)
                return &s;
        }
        return nullptr;
    }
    // The chosen input when it is there, else the default one (a monitor is none).
    const Source* pick(const std::optional<QString>& id) const
    {
        if (id) {
            if (const Source* chosen = find(id->toUtf8()))
                return chosen;
        }
        // Monitors are left out of `inputs`, so a default source that is a monitor is not found
        // and gives null.
        return find(defaultSource);
    }
};

// The shared connection that also follows source changes; made again when it broke.
class Registry {
public:
    static Registry& shared()
    {
        static Registry registry;
        return registry;
    }

    std::optional<Inventory> inventory()
    {
        std::lock_guard guard(m_mutex);
        if (!connected())
            return std::nullopt;
        return read();
    }

    QList<Microphones::Device> devices()
    {
        std::lock_guard guard(m_mutex);
        if (!connected())
            return {};
        // Read before the list: a change during the reading leaves the list stale.
        const quint64 generation = m_generation.load();
        // If the list was read at generation 5 and a change came during the reading, it is stored
        // under 5 while the counter says 6, and the next call reads again.
        if (m_cached && m_cachedGeneration == generation)
            return *m_cached;
        const auto now = read();
        // A failed reading is not cached, so the next call tries again.
        if (!now)
            return {};
        QList<Microphones::Device> list;
        for (const Source& s : now->inputs)
            list.append({QString::fromUtf8(s.name), s.description});
        m_cached = list;
        m_cachedGeneration = generation;
        return list;
    }

    bool reachable()
    {
        std::lock_guard guard(m_mutex);
        return connected();
    }

    // Connects first, so that the server reports changes from now on.
    QMetaObject::Connection watch(QObject* receiver, std::function<void()> changed)
    {
        {
            std::lock_guard guard(m_mutex);
            // The result is not needed: without a server the receiver is still attached, and it
            // hears of changes once a later call connects.
            connected();
        }
        return QObject::connect(&m_watch, &MicrophoneWatch::changed, receiver, std::move(changed));
    }

private:
    // Called with m_mutex held. Besides testing the connection it makes a new one when needed, so
    // even a mere question can reconnect.
    bool connected()
    {
        if (m_connection && m_connection->isUsable())
            return true;
        // Changes that happened while the connection was down raised no generation, so the cached
        // list cannot be relied on.
        m_cached.reset();
        m_connection = PulseConnection::open("Brackwen").connection;
        if (!m_connection)
            return false;
        // The context is shared with the server's thread, so calls on it need the connection's
        // lock.
        PulseConnection::Lock lock(*m_connection);
        pa_context_set_subscribe_callback(m_connection->context(), changed, this);
        pa_operation_unref(pa_context_subscribe(
            m_connection->context(), pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        return true;
    }

    // On the sound server's thread, which must not wait for m_mutex: its holder may be
    // waiting for this thread.
    static void changed(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata)
    {
        auto* registry = static_cast<Registry*>(userdata);
        // Raised before the signal, so a listener that asks for the devices in response does not
        // get the outdated list.
        registry->m_generation++;
        emit registry->m_watch.changed();
    }

    // Needs m_mutex held and a successful connected() just before, since it uses m_connection
    // unchecked.
    std::optional<Inventory> read()
    {
        Inventory result;
        PulseConnection::Lock lock(*m_connection);
        pa_context* context = m_connection->context();
        const bool listed = m_connection->wait(pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                // The end of the list, or an error, comes as a nonzero eol without an entry.
                // Monitors of outputs are skipped because they carry played sound.
                if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX)
                    return;
                // The server's strings last only for this callback, so they are copied. A source
                // without a description is shown by its name.
                static_cast<Inventory*>(userdata)->inputs.append(
                    {QByteArray(info->name), QString::fromUtf8(info->description ? info->description : info->name),
                     double(info->sample_spec.rate)});
            },
            &result));
        const bool asked = m_connection->wait(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                if (info && info->default_source_name)
                    static_cast<Inventory*>(userdata)->defaultSource = info->default_source_name;
            },
            &result));
        // Half an answer counts as none, so an inventory is not returned with just its list or
        // just its default.
        if (!listed || !asked)
            return std::nullopt;
        return result;
    }

    std::mutex m_mutex;
    std::unique_ptr<PulseConnection> m_connection;
    std::optional<QList<Microphones::Device>> m_cached;
    quint64 m_cachedGeneration = 0;
    // Atomic because changed() raises it without taking m_mutex.
    std::atomic<quint64> m_generation{0};
    MicrophoneWatch m_watch;
};

} // namespace

QList<Microphones::Device> Microphones::all()
{
    return Registry::shared().devices();
}

QMetaObject::Connection Microphones::onChange(QObject* receiver, std::function<void()> changed)
{
    return Registry::shared().watch(receiver, std::move(changed));
}

bool Microphones::isAllowed()
{
    // Access here means no more than that the sound server can be reached, even when it has no
    // input.
    return Registry::shared().reachable();
}

std::optional<QString> Microphones::defaultName()
{
    const auto inventory = Registry::shared().inventory();
    // The inventory stays in a local variable because `input` points into it.
    const Source* input = inventory ? inventory->pick(std::nullopt) : nullptr;
    return input ? std::optional(input->description) : std::nullopt;
}

QCoro::Task<bool> Microphones::requestAccess()
{
    co_return isAllowed();
}

std::optional<double> Microphones::sampleRate(const std::optional<QString>& id)
{
    const auto inventory = Registry::shared().inventory();
    const Source* input = inventory ? inventory->pick(id) : nullptr;
    // A rate of zero is reported as unknown, so callers need not guard against it.
    if (!input || !(input->rate > 0))
        return std::nullopt;
    return input->rate;
}

std::optional<QByteArray> Microphones::source(const std::optional<QString>& id)
{
    const auto inventory = Registry::shared().inventory();
    const Source* input = inventory ? inventory->pick(id) : nullptr;
    return input ? std::optional(input->name) : std::nullopt;
}

size_t qHash(const Microphones::Device& device, size_t seed)
{
    return qHashMulti(seed, device.id, device.name);
}

} // namespace tarnwick
