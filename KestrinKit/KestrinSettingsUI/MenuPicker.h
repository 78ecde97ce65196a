#pragma once

#include "KestrinKit/KestrinSettingsUI/ChoiceModel.h"

#include <QAbstractButton>

class QMenu;

namespace kestrin {

class MenuLabel;

// A compact pop-up menu: the chosen option's title with a chevron, no bezel; a click lists
// every option with a check mark on the chosen one. A selection that is none of the
// options still shows its title, and then no item is checked.
class MenuPicker : public QAbstractButton {
    Q_OBJECT

public:
    template <class Option>
    MenuPicker(Binding<Option> selection, QList<Option> options, std::function<QString(const Option&)> title,
               QWidget* parent = nullptr)
        : MenuPicker(ChoiceModel::of(std::move(selection), std::move(options), std::move(title)), parent)
    {
    }
    explicit MenuPicker(ChoiceModel model, QWidget* parent = nullptr);

    MenuLabel* label() const { return m_label; }
    // The menu as it would open now.
    QMenu* menu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void popUp();
    void refresh();

    ChoiceModel m_model;
    MenuLabel* m_label;
    QMenu* m_menu = nullptr;
};

} // namespace kestrin
