#pragma once

#include "Tarnwick/SettingsUI/SettingsGroup.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestrin {
class SettingsPage;
}

namespace tarnwick {

class SettingsGroupView;
class SettingsStore;

// The page of one pane: its groups as cards on a settings page. The pane is read again after
// every burst of changes of the store: explanations and captions change in place (the
// control being used stays where it is); when rows or captions come or go the page is built
// anew, at the same scroll position.
class SettingsPaneView : public QWidget {
    Q_OBJECT

public:
    using Groups = std::function<QList<SettingsGroup>()>;

    SettingsPaneView(Groups groups, SettingsStore& store, QWidget* parent = nullptr);

    kestrin::SettingsPage* page() const { return m_page; }
    QList<SettingsGroupView*> cards() const { return m_cards; }
    SettingsGroupView* card(const QString& id) const;
    // How often the page was built.
    int builds() const { return m_builds; }

    // Reads the pane now (otherwise done once per burst of changes, on the next turn).
    void reread();

private:
    struct Shape {
        QString id;
        bool hasFooter;
        QList<std::pair<QString, bool>> rows;
        bool operator==(const Shape&) const = default;
    };
    static QList<Shape> shapeOf(const QList<SettingsGroup>& groups);
    void build(const QList<SettingsGroup>& groups);
    void schedule();

    Groups m_groups;
    kestrin::SettingsPage* m_page = nullptr;
    QList<SettingsGroupView*> m_cards;
    QList<Shape> m_shape;
    bool m_scheduled = false;
    int m_builds = 0;
};

} // namespace tarnwick
