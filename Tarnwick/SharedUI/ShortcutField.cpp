#include "Tarnwick/SharedUI/ShortcutField.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"
#include "Tarnwick/SharedUI/ShortcutConflicts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

ShortcutField::ShortcutField(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent)
    : QWidget(parent), m_registry(registry), m_name(name), m_recorder(new ShortcutRecorder(registry, name)),
      m_warning(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_recorder, 0, Qt::AlignRight);
    // The warning takes the field's width: a label aligned in its cell keeps its preferred
    // width, narrower than the width its height is worked out for, and loses its last line.
    layout->addWidget(m_warning);
    QFont small = font();
    small.setPixelSize(11);
    m_warning->setFont(small);
    m_warning->setWordWrap(true);
    m_warning->setAlignment(Qt::AlignRight);
    m_warning->setMaximumWidth(300);
    QPalette red = m_warning->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        red.setColor(role, QColor(255, 59, 48));
    m_warning->setPalette(red);
    // Any name's change may start or end a conflict with this one.
    connect(&m_registry, &HotkeyRegistry::shortcutChanged, this, &ShortcutField::refresh);
    refresh();
}

QString ShortcutField::warning() const
{
    return m_warning->isHidden() ? QString() : m_warning->text();
}

void ShortcutField::refresh()
{
    const std::optional<QString> conflict = ShortcutConflicts::describe(m_registry, m_name);
    m_warning->setText(conflict.value_or(QString()));
    m_warning->setVisible(conflict.has_value());
}

void ShortcutField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

} // namespace tarnwick
