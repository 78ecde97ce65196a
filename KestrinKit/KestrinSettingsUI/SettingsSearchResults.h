#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace kestrin {

class SettingRow;
class SettingsCard;
class SettingsNavigation;
class SettingsPage;

// The results of a settings search, grouped by section in sidebar order: a header per
// section that matches by title or holds found settings, and a card of those settings with
// their live controls (or "Show"). Nothing found: a placeholder that names the query.
// Rows are kept while the search runs, so a keystroke only shows, hides and orders them.
class SettingsSearchResults : public QWidget {
    Q_OBJECT

public:
    SettingsSearchResults(const QList<QList<SettingsSectionInfo>>& blocks, SettingsNavigation* navigation,
                          QWidget* parent = nullptr);

    // The trimmed query and the items that match it, in the order of the items.
    void showResults(const QString& query, const QList<SettingsSearchItem>& found);

    // What is shown now, for its owner and tests.
    QStringList shownSections() const;
    QList<SettingRow*> shownRows(const QString& section) const;
    QWidget* sectionHeader(const QString& section) const;
    bool showsPlaceholder() const;
    QString placeholderText() const;

private:
    struct Group {
        QWidget* box = nullptr;
        QWidget* header = nullptr;
        SettingsCard* card = nullptr;
        QList<SettingRow*> shown;
    };

    Group& group(const SettingsSectionInfo& section);
    SettingRow* row(const SettingsSearchItem& item, const QString& key);

    QList<SettingsSectionInfo> m_sections;
    SettingsNavigation* m_navigation;
    QStackedLayout* m_stack;
    SettingsPage* m_page;
    QWidget* m_placeholder;
    QLabel* m_placeholderTitle;
    QHash<QString, Group> m_groups;
    QHash<QString, SettingRow*> m_rows;
    QStringList m_shown;
};

} // namespace kestrin
