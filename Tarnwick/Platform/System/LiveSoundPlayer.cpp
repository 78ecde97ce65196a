/*
 * Caches capture sounds as libcanberra samples and plays them by event id. play() asks the gate,
 * gets the loaded source from soundID() on the calling thread, then queues the playing on a pool
 * of one thread. Caching and playing both build their properties with soundProperties(), so a
 * sample is played under the id it was cached by. Both threads use one context, which must outlive
 * the queued tasks.
 */
#include "Tarnwick/Platform/System/LiveSoundPlayer.h"

#include "KestrinKit/AppInfo.h"
#include "Tarnwick/Platform/System/BundledSounds.h"

#include <QFile>

#include <canberra.h>

namespace tarnwick {

namespace {

ca_context* makeContext()
{
    ca_context* context = nullptr;
    // A null context is allowed: soundID() then answers nothing and play() stays silent.
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    const kestrin::AppInfo& info = kestrin::AppInfo::main();
    // The closing nullptr ends the variable argument list; the toUtf8() temporaries live until the
    // call returns.
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, info.bundleName.toUtf8().constData(),
                            CA_PROP_APPLICATION_ID, info.bundleIdentifier.toUtf8().constData(), nullptr);
    return context;
}

// The properties every call carries: the sample's name and, for our own sounds, its file.
ca_proplist* soundProperties(const SoundSource& sound)
{
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS)
        return nullptr;
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, sound.eventId.constData());
    if (!sound.filePath.isEmpty())
        ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, QFile::encodeName(sound.filePath).constData());
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
    return properties;
}

} // namespace

LiveSoundPlayer::LiveSoundPlayer(Sources sources, const OwnSoundGate& gate)
    : m_sources(std::move(sources)), m_gate(gate), m_context(makeContext())
{
    // A single thread makes the play calls one after another, in the order they were queued.
    m_players.setMaxThreadCount(1);
    m_players.setObjectName(QStringLiteral("tarnwick.sounds"));
}

LiveSoundPlayer::~LiveSoundPlayer()
{
    // Queued tasks hold the bare context pointer, so they must finish before it is destroyed.
    m_players.waitForDone();
    if (m_context)
        ca_context_destroy(m_context);
}

LiveSoundPlayer& LiveSoundPlayer::shared()
{
    // The files are declared ahead of the player because its source lambda reads them, already
    // during the load in the constructor.
    struct Shared {
        BundledSounds files;
        LiveSoundPlayer player{[this](CaptureSound sound) { return files.source(sound); }, OwnSoundGate::shared()};
        // The default sound is ready before the first capture.
        Shared() { player.soundID(CaptureSound::screenCapture); }
    };
    static Shared instance;
    return instance.player;
}

std::optional<LiveSoundPlayer::SoundID> LiveSoundPlayer::soundID(CaptureSound sound)
{
    if (const auto found = m_loaded.constFind(sound); found != m_loaded.constEnd())
        return *found;
    if (!m_context)
        return std::nullopt;
    const SoundSource source = m_sources(sound);
    ca_proplist* properties = soundProperties(source);
    if (!properties)
        return std::nullopt;
    const int status = ca_context_cache_full(m_context, properties);
    // Freed before the status is looked at, so a failed load releases the list too.
    ca_proplist_destroy(properties);
    if (status != CA_SUCCESS)
        return std::nullopt;
    // Only a successful load is remembered; after a failure the next call starts over.
    m_loaded.insert(sound, source);
    return source;
}

void LiveSoundPlayer::play(CaptureSound sound)
{
    if (!m_gate.isOpen())
        return;
    const std::optional<SoundID> id = soundID(sound);
    if (!id)
        return;
    // The task copies the pointer and the source instead of capturing this, so m_loaded stays with
    // the calling thread.
    ca_context* context = m_context;
    m_players.start([context, id = *id] {
        if (ca_proplist* properties = soundProperties(id)) {
            ca_context_play_full(context, 0, properties, nullptr, nullptr);
            ca_proplist_destroy(properties);
        }
    });
}

} // namespace tarnwick
