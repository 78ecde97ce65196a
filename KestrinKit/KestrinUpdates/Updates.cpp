/*
 * Decides when update checks run and what becomes of their outcome. Nothing runs until start() has
 * accepted the feed address and key; after that a single-shot timer and the user's request both
 * lead to the same coroutine, one check at a time. When a check ends, it stores the time, arms the
 * timer for the next one and then presents the result. Failures and "up to date" are shown only
 * when the user is waiting, and an offer found automatically while the application is busy is held
 * until it becomes idle.
 */
#include "KestrinKit/KestrinUpdates/Updates.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinUpdates/AutomaticCheckSchedule.h"
#include "KestrinKit/KestrinUpdates/UpdateNetwork.h"
#include "KestrinKit/KestrinUpdates/UpdatePresenting.h"
#include "KestrinKit/KestrinUpdates/UpdateSignature.h"
#include "KestrinKit/KestrinUpdates/UpdatesText.h"

#include <QCoreApplication>
#include <QPointer>

namespace kestrin {

Updates::Updates(UpdatesConfiguration configuration, UserDefaults& defaults, UpdatePresenting& presenter, Hooks hooks,
                 QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_defaults(defaults), m_presenter(presenter),
      m_hooks(std::move(hooks))
{
    // Missing hooks get working defaults here, so the rest of the class calls them without
    // testing.
    if (!m_hooks.isBusy)
        m_hooks.isBusy = [] { return false; };
    if (!m_hooks.isUninstalling)
        m_hooks.isUninstalling = [] { return Uninstaller::isUninstalling(); };
    if (!m_hooks.now)
        m_hooks.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_automatic.setSingleShot(true);
    connect(&m_automatic, &QTimer::timeout, this, [this] {
        // Asked again when the timer fires, as the stored setting may have changed since it was
        // armed.
        if (!automaticallyChecks())
            return;
        if (m_checking) {
            scheduleAutomaticCheck();
            return;
        }
        [[maybe_unused]] auto task = check(false);
    });
}

Updates::Updates(UpdatesConfiguration configuration, UserDefaults& defaults, UpdatePresenting& presenter)
    : Updates(std::move(configuration), defaults, presenter, Hooks())
{
}

Updates::~Updates() = default;

QString Updates::menuTitle()
{
    return updatesText("Check for Updates…");
}

QString Updates::settingsTitle()
{
    return updatesText("Check for updates automatically");
}

QString Updates::settingsHint()
{
    return updatesText("Once a day. A new version is shown with its news; when you agree, its verified package opens in "
                     "your software installer.");
}

bool Updates::start()
{
    if (m_started)
        return true;
    // Remembered even when the start fails, so that whyOff() can tell "not started yet" from
    // "cannot start".
    m_startAsked = true;
    if (m_configuration.feedURL.isEmpty() || m_configuration.publicKey.isEmpty()) {
        Log::warn(QStringLiteral("Обновления: в сборке нет BRACKWEN_UPDATE_FEED или BRACKWEN_UPDATE_PUBLIC_KEY — "
                                 "проверка выключена"));
        return false;
    }
    const std::optional<QByteArray> key = UpdateSignature::publicKey(m_configuration.publicKey);
    if (!key) {
        Log::warn(QStringLiteral("Обновления: BRACKWEN_UPDATE_PUBLIC_KEY — не 32 байта ключа Ed25519 в base64 — "
                                 "проверка выключена"));
        return false;
    }
    // The key must be in place before m_started opens the way to checks. Further calls return true
    // at once and do not arm the timer again.
    m_key = *key;
    m_started = true;
    scheduleAutomaticCheck(m_configuration.firstCheckDelay);
    return true;
}

QString Updates::whyOff() const
{
    // Empty while checks work and before start() was called. Otherwise the same tests as in
    // start() tell which reason applies.
    if (m_started || !m_startAsked)
        return {};
    if (m_configuration.feedURL.isEmpty() || m_configuration.publicKey.isEmpty())
        return updatesText("This build was made without an update feed, so it cannot check for updates. Update it the "
                           "way you installed it.");
    return updatesText("This build's update key is not valid, so it cannot check for updates. Update it the way you "
                       "installed it.");
}

namespace {

// `why`: why there is no plugin.
QCoro::Task<UpdateTransfer::Result> fetchThrough(const UpdateNetworkPlugin* plugin, QPointer<QObject> manager,
                                                 QString why, QUrl url, UpdateTransfer::Limits limits)
{
    // A module that did not open is reported as an ordinary network failure, so it takes the same
    // way to the log and the user as a failed download.
    if (!plugin)
        co_return UpdateTransfer::Result{{}, UpdateError{UpdateError::Kind::network, why}};
    // The manager is a child of Updates and may be deleted between the feed and the package; the
    // pointer is then null.
    if (!manager)
        co_return UpdateTransfer::Result{{}, UpdateError{UpdateError::Kind::network, QStringLiteral("stopped")}};
    auto getting = plugin->get(*manager, std::move(url), limits);
    co_return co_await getting;
}

} // namespace

UpdateCheck::Fetch Updates::fetch()
{
    const auto& opened = FeaturePlugin::shared<UpdateNetworkPlugin>();
    const auto* found = std::get_if<const UpdateNetworkPlugin*>(&opened);
    const UpdateNetworkPlugin* plugin = found ? *found : nullptr;
    // Made on first use and kept for later checks.
    if (plugin && !m_network)
        m_network = plugin->makeManager(this);
    const QString why = plugin ? QString() : std::get<PluginError>(opened).description;
    // The callback holds no pointer to Updates itself, so a check that outlives the object can
    // still call it.
    return [plugin, manager = QPointer<QObject>(m_network), why](QUrl url, UpdateTransfer::Limits limits) {
        return fetchThrough(plugin, manager, why, std::move(url), limits);
    };
}

QUrl Updates::feedURL() const
{
    // A non-empty string in the user's defaults takes precedence over the built-in address. Only
    // the address changes: packages are still verified under the configured key.
    const QJsonValue override = m_defaults.value(feedOverrideKey);
    if (override.isString() && !override.toString().isEmpty())
        return QUrl(override.toString());
    return QUrl(m_configuration.feedURL);
}

void Updates::checkForUpdates()
{
    if (!m_started || m_hooks.isUninstalling())
        return;
    // The check already running answers the user.
    if (m_checking) {
        m_userWaits = true;
        return;
    }
    // The coroutine starts at once and keeps running after its task object is dropped.
    [[maybe_unused]] auto task = check(true);
}

void Updates::appBecameIdle()
{
    if (!m_held || !m_started)
        return;
    // Moved out into a local first: present() resets m_held, and a reference into it would be left
    // dangling.
    const UpdateOffer offer = *std::exchange(m_held, std::nullopt);
    present(offer);
}

QCoro::Task<> Updates::check(bool byUser)
{
    // The timer does not look at this hook, so an automatic check is stopped here. It returns
    // before m_checking is set and without storing a time.
    if (m_hooks.isUninstalling()) {
        Log::info(QStringLiteral("Обновления: проверка остановлена (KestrinUpdates 1)"));
        co_return;
    }
    m_checking = true;
    m_automatic.stop();
    // The object can be destroyed during the wait. After it, no member may be touched until this
    // pointer has been tested.
    QPointer<Updates> self(this);
    UpdateCheck::Settings settings{feedURL(), m_key, m_configuration.currentVersion, m_configuration.downloadFolder,
                                   m_configuration.feedLimits, m_configuration.packageLimits};
    auto running = UpdateCheck::run(fetch(), std::move(settings));
    const UpdateCheck::Outcome outcome = co_await running;
    if (!self)
        co_return;
    // Order matters: scheduleAutomaticCheck() does nothing while m_checking is set, and it
    // computes the delay from the time stored just before it.
    m_checking = false;
    byUser = byUser || std::exchange(m_userWaits, false);
    // Stored for failed checks too, so a server that is down is not asked again right away.
    m_defaults.setValue(lastCheckKey, now().toString(Qt::ISODateWithMs));
    scheduleAutomaticCheck();

    if (outcome.error) {
        Log::info(QStringLiteral("Обновления: проверка остановлена (") + outcome.error->describe() + QLatin1Char(')'));
        if (byUser)
            m_presenter.showFailure(*outcome.error);
    } else if (!outcome.offer) {
        if (byUser)
            m_presenter.showUpToDate(m_configuration.currentVersion);
    } else if (!byUser && m_hooks.isBusy()) {
        // Replaces an offer held earlier. The package is already on disk, so appBecameIdle() can
        // show it without another check.
        m_held = outcome.offer;
        Log::info(QStringLiteral("Обновления: версия ") + outcome.offer->item.version
                  + QStringLiteral(" ждёт, пока приложение занято"));
    } else {
        present(*outcome.offer);
    }
    emit checkFinished();
}

void Updates::present(const UpdateOffer& offer)
{
    // Whatever was held back is shown now, or superseded.
    m_held.reset();
    Log::info(QStringLiteral("Обновления: показываю версию ") + offer.item.version);
    m_presenter.offer(offer, m_configuration.currentVersion, {});
}

bool Updates::automaticallyChecks() const
{
    return persistedAutomaticChecks(m_defaults, m_configuration.automaticByDefault);
}

void Updates::setAutomaticallyChecks(bool on)
{
    m_defaults.setValue(automaticChecksKey, on);
    // Off: the pending check is dropped.
    scheduleAutomaticCheck();
}

bool Updates::persistedAutomaticChecks(const UserDefaults& defaults, bool configuredDefault)
{
    const QJsonValue stored = defaults.value(automaticChecksKey);
    // Anything but a stored boolean falls back to the configured default.
    return stored.isBool() ? stored.toBool() : configuredDefault;
}

std::optional<std::chrono::milliseconds> Updates::nextAutomaticCheckIn() const
{
    // None when no check is pending. An overdue one gives zero, not a negative time.
    if (!m_automatic.isActive() || !m_automaticDue)
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, now().msecsTo(*m_automaticDue)));
}

// Replaces any pending check, so calling it repeatedly leaves one timer at most.
void Updates::scheduleAutomaticCheck(std::chrono::milliseconds atLeast)
{
    m_automatic.stop();
    m_automaticDue.reset();
    if (!m_started || m_checking || !automaticallyChecks())
        return;
    // The later of the two wins: with a minimum of 1 minute, a check due now waits 1 minute and
    // one due in 3 hours still waits 3 hours.
    const std::chrono::milliseconds delay = std::max(atLeast, AutomaticCheckSchedule::delay(lastCheck(), now()));
    m_automaticDue = now().addMSecs(delay.count());
    m_automatic.start(delay);
}

std::optional<QDateTime> Updates::lastCheck() const
{
    // A missing or unreadable time counts as never having checked.
    const QJsonValue stored = m_defaults.value(lastCheckKey);
    if (!stored.isString())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QDateTime Updates::now() const
{
    return m_hooks.now();
}

} // namespace kestrin
