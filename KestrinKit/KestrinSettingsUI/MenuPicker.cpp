/*
 * Shows a ChoiceModel as a button whose face is a child MenuLabel. A click rebuilds the menu from
 * the model and opens it; a triggered item goes to choose(), and refresh() then reads the title
 * back from the model.
 */
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"

#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"

#include <QActionGroup>
#include <QMenu>

namespace kestrin {

MenuPicker::MenuPicker(ChoiceModel model, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(std::move(model))
    , m_label(new MenuLabel(QString(), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Clicks pass through the label to the button beneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, &MenuPicker::popUp);
    if (m_model.follow)
        m_model.follow(this, [this] { refresh(); });
    refresh();
}

QMenu* MenuPicker::menu()
{
    // Made on first use: many pickers are built (search results) and few are opened.
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    // clear() deletes the actions the menu owns but not the group, so without this one group would
    // pile up per call.
    qDeleteAll(m_menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    const int selected = m_model.selectedIndex();
    for (int i = 0; i < m_model.titles.size(); ++i) {
        QAction* action = m_menu->addAction(m_model.titles[i]);
        action->setCheckable(true);
        action->setChecked(i == selected);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] {
            m_model.choose(i);
            // Done here too, since a model without follow reports no change.
            refresh();
        });
    }
    return m_menu;
}

void MenuPicker::popUp()
{
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

void MenuPicker::refresh()
{
    m_label->setText(m_model.selectedTitle());
    updateGeometry();
    // updateGeometry() only notifies a layout; the label takes its new size at once.
    m_label->resize(m_label->sizeHint());
}

QSize MenuPicker::sizeHint() const
{
    return m_label->sizeHint();
}

void MenuPicker::resizeEvent(QResizeEvent*)
{
    m_label->setGeometry(rect());
}

void MenuPicker::paintEvent(QPaintEvent*)
{
    // Only the label is drawn.
}

} // namespace kestrin
