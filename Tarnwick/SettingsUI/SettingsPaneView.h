#pragma once

#include "Tarnwick/SettingsUI/SettingsCatalog.h"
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

// The page of one pane: its groups as cards on a settings page. The pane is read again after
// every burst of changes of the store or the microphones: explanations and captions change in
// place (the control being used stays where it is); when rows, captions or a row's options
// come or go the page is built anew, at the same scroll position.
class SettingsPaneView : public QWidget {
    Q_OBJECT

public:
    SettingsPaneView(SettingsCatalog catalog, SettingsSection section, QWidget* parent = nullptr);

    kestrin::SettingsPage* page() const { return m_page; }
    QList<SettingsGroupView*> cards() const { return m_cards; }
    SettingsGroupView* card(const QString& id) const;
    // How often the page was built.
    int builds() const { return m_builds; }

    // Reads the pane now (otherwise done once per burst of changes, on the next turn).
    void reread();

private:
    struct RowShape {
        QString id;
        bool hasSubtitle;
        QStringList madeFrom;
        bool operator==(const RowShape&) const = default;
    };
    struct Shape {
        QString id;
        bool hasFooter;
        QList<RowShape> rows;
        bool operator==(const Shape&) const = default;
    };
    static QList<Shape> shapeOf(const QList<SettingsGroup>& groups);
    void build(const QList<SettingsGroup>& groups);
    void schedule();

    SettingsCatalog m_catalog;
    SettingsSection m_section;
    kestrin::SettingsPage* m_page = nullptr;
    QList<SettingsGroupView*> m_cards;
    QList<Shape> m_shape;
    bool m_scheduled = false;
    int m_builds = 0;
};

} // namespace tarnwick
