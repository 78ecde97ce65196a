/*
 * Collects tags, contexts and recent breadcrumbs under one mutex and merges them into events on
 * request. Setters replace an earlier value of the same name, and getters return copies.
 */
#include "KestrinKit/KestrinDiagnostics/ReportScope.h"

namespace kestrin {

ReportScope::ReportScope(int maxBreadcrumbs, BreadcrumbFilter filter)
    : m_maxBreadcrumbs(maxBreadcrumbs)
    , m_filter(std::move(filter))
{
}

void ReportScope::setTag(const QString& key, const QString& value)
{
    const std::lock_guard lock(m_lock);
    m_tags.insert(key, value);
}

void ReportScope::setContext(const QString& name, const QJsonObject& context)
{
    const std::lock_guard lock(m_lock);
    m_contexts.insert(name, context);
}

void ReportScope::addBreadcrumb(Breadcrumb crumb)
{
    // Run before locking, because the mutex is not recursive: a filter that called back into this
    // scope would otherwise deadlock.
    if (m_filter)
        crumb = m_filter(std::move(crumb));
    const std::lock_guard lock(m_lock);
    m_breadcrumbs.push_back(std::move(crumb));
    // With a limit of 3, the fourth crumb pushes out the first.
    while (int(m_breadcrumbs.size()) > m_maxBreadcrumbs)
        m_breadcrumbs.pop_front();
}

QMap<QString, QString> ReportScope::tags() const
{
    const std::lock_guard lock(m_lock);
    return m_tags;
}

QJsonObject ReportScope::contexts() const
{
    const std::lock_guard lock(m_lock);
    return m_contexts;
}

void ReportScope::applyTo(ReportEvent& event) const
{
    const std::lock_guard lock(m_lock);
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it) {
        // Only missing keys are filled in, so the event's own values win.
        if (!event.tags.contains(it.key()))
            event.tags.insert(it.key(), it.value());
    }
    for (auto it = m_contexts.constBegin(); it != m_contexts.constEnd(); ++it) {
        if (!event.contexts.contains(it.key()))
            event.contexts.insert(it.key(), it.value());
    }
    // Global crumbs go in front of the event's own. A second call on the same event would insert
    // them again.
    event.breadcrumbs.insert(event.breadcrumbs.begin(), m_breadcrumbs.begin(), m_breadcrumbs.end());
}

} // namespace kestrin
