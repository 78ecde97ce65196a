#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace kestrin {

class AppHeader;
class SettingsNavigation;

// The settings window's sidebar: the search field, the application's header and the
// sections in untitled groups, each with its tile; an optional footer stays at the foot
// outside the scrolling list. Its selection and search text are the navigation's.
class SettingsSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 200;
    static constexpr int idealWidth = 220;
    static constexpr int maximumWidth = 280;

    SettingsSidebar(SettingsNavigation* navigation, const QList<QList<SettingsSectionInfo>>& blocks,
                    const QString& headerSubtitle, QWidget* footer, QWidget* parent = nullptr);

    // Shows only these sections (all of them for none).
    void showOnly(const std::optional<QSet<QString>>& sections);
    // The keys of the rows shown now, in order.
    QStringList shownSections() const;
    std::optional<QString> selectedSection() const;
    // The row of a section, in the list's coordinates; empty when hidden or unknown.
    QRect rowRect(const QString& section) const;

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    AppHeader* header() const { return m_header; }
    QWidget* footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncSelection();
    QListWidgetItem* itemOf(const QString& section) const;

    SettingsNavigation* m_navigation;
    QLineEdit* m_search;
    QListWidget* m_list;
    AppHeader* m_header;
    QWidget* m_footer;
    bool m_syncing = false;
};

} // namespace kestrin
