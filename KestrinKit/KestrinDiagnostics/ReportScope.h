#pragma once

#include "KestrinKit/KestrinDiagnostics/Envelope.h"
#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrin {

// What one captured event carries on top of the global scope; its tags and contexts
// win over global ones of the same name.
struct EventScope {
    ReportLevel level = ReportLevel::error;
    QStringList fingerprint;
    QMap<QString, QString> tags;
    QJsonObject contexts;
    std::optional<ReportAttachment> attachment;
};

// The facts that go with every event (tags, contexts) and the trail of breadcrumbs,
// the latest `maxBreadcrumbs` of them. Safe on any thread.
class ReportScope {
public:
    using BreadcrumbFilter = std::function<Breadcrumb(Breadcrumb)>;

    ReportScope(int maxBreadcrumbs, BreadcrumbFilter filter);

    void setTag(const QString& key, const QString& value);
    void setContext(const QString& name, const QJsonObject& context);
    // The filter runs first, outside the scope's lock.
    void addBreadcrumb(Breadcrumb crumb);

    QMap<QString, QString> tags() const;
    QJsonObject contexts() const;

    // The event with the global tags, contexts and breadcrumbs joined in.
    void applyTo(ReportEvent& event) const;

private:
    const int m_maxBreadcrumbs;
    const BreadcrumbFilter m_filter;
    mutable std::mutex m_lock;
    QMap<QString, QString> m_tags;
    QJsonObject m_contexts;
    std::deque<Breadcrumb> m_breadcrumbs;
};

} // namespace kestrin
