#pragma once

#include <QWidget>

namespace kestrin {
class PillButton;
}

namespace tarnwick {

class SettingsStore;

// The save folder's two buttons: show it in the file manager, and choose another.
class FolderButtons : public QWidget {
    Q_OBJECT

public:
    explicit FolderButtons(SettingsStore& store, QWidget* parent = nullptr);

    kestrin::PillButton* showButton() const { return m_show; }
    kestrin::PillButton* chooseButton() const { return m_choose; }

private:
    SettingsStore& m_store;
    kestrin::PillButton* m_show;
    kestrin::PillButton* m_choose;
};

} // namespace tarnwick
