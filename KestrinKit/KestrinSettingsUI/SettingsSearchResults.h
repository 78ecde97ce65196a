#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QStackedLayout;
class QTimer;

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

    // Rows made or shown again in one go whatever the time; more wait for the next turn of
    // the event loop once a pass has taken rowBudget.
    // The page is laid out once per pass, for every row it shows: a pass adds at most
    // rowsAtMost rows.
    static constexpr int rowsAlways = 8;
    static constexpr int rowsAtMost = 16;
    static constexpr std::chrono::milliseconds rowBudget{4};

    // The trimmed query and the items that match it, in the order of the items. Rows not
    // made yet are made a few at a time in later turns of the event loop, top first, so that
    // a keystroke never waits for a hundred new rows.
    void showResults(const QString& query, const QList<SettingsSearchItem>& found);
    // Whether every result has its row.
    bool complete() const { return !m_pending; }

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
    // The rows and sections the query shows, in order, made or not.
    QStringList plan() const;
    // The kept rows' explanations as the items now have them; false when a row needs making
    // anew, for its explanation or for what its control was made from.
    bool followSubtitles();
    bool fits(SettingRow& row, const SettingsSearchItem& item, const QString& key) const;
    void place();

    QList<SettingsSectionInfo> m_sections;
    SettingsNavigation* m_navigation;
    QStackedLayout* m_stack;
    SettingsPage* m_page;
    QWidget* m_placeholder;
    QLabel* m_placeholderTitle;
    QHash<QString, Group> m_groups;
    QHash<QString, SettingRow*> m_rows;
    QHash<QString, QStringList> m_madeFrom; // by the keys of m_rows
    QSet<SettingRow*> m_shownRows;
    QStringList m_shown;
    QString m_query;
    QList<SettingsSearchItem> m_found;
    bool m_pending = false;
    std::optional<QStringList> m_placed; // none before the first pass
    QTimer* m_continue;
};

} // namespace kestrin
