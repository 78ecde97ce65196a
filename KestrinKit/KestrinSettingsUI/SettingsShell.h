#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"
#include "KestrinKit/KestrinSystem/NextTurn.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QSplitter;
class QStackedWidget;

namespace kestrin {

class SettingsNavigation;
class SettingsSidebar;

// The frame of a settings window: the sidebar (header, sections, search field, optional
// footer) and the detail column with the current section's page or, while a search runs,
// its results. Back and Forward are the widget's actions (Ctrl+[ and Ctrl+]); a window made
// by SettingsWindow puts them on its toolbar. The window's title follows the section, or
// reads "Search". Everything it shows follows the navigation model.
class SettingsShell : public QWidget {
    Q_OBJECT

public:
    using Blocks = QList<QList<SettingsSectionInfo>>;
    using SearchItems = std::function<QList<SettingsSearchItem>()>;
    // Builds the page of a section; the shell owns it and keeps it while it lives.
    using Detail = std::function<QWidget*(const QString& section)>;

    // Without a header subtitle the sidebar reads "Version " and the application's version.
    SettingsShell(SettingsNavigation* navigation, Blocks blocks, std::optional<QString> headerSubtitle,
                  SearchItems searchItems, Detail detail, QWidget* sidebarFooter = nullptr, QWidget* parent = nullptr);
    ~SettingsShell() override;

    // Spaces and tabs at either end go; line breaks stay.
    static QString trimmedQuery(const QString& query);

    // The search items may have changed (a setting shown only under some condition): a
    // running search is asked again.
    void refresh();

    QString title() const { return m_title; }
    QAction* backAction() const { return m_back; }
    QAction* forwardAction() const { return m_forward; }
    SettingsSidebar* sidebar() const { return m_sidebar; }
    // None while no search runs.
    SettingsSearchResults* results() const { return m_results; }
    // The widget the detail column shows now.
    QWidget* shownDetail() const;
    // How often the search items were asked for.
    int searchItemsCalls() const { return m_searchItemsCalls; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    void showPage(const QString& section);
    void setTitle(const QString& title);
    void applyTitle();

    SettingsNavigation* m_navigation;
    Blocks m_blocks;
    SearchItems m_searchItems;
    Detail m_detail;
    SettingsSidebar* m_sidebar;
    QStackedWidget* m_detailStack;
    QHash<QString, QWidget*> m_pages;
    QPointer<SettingsSearchResults> m_results;
    QAction* m_back;
    QAction* m_forward;
    QString m_title;
    int m_searchItemsCalls = 0;
    kestrin::NextTurn m_applyTitle{[this] { applyTitle(); }};
};

} // namespace kestrin
