/*
 * Wraps the settings' shortcut field in a widget without margins, so that the tour can place it in
 * a row. Text and warning are read from the field at each call and never stored here, so they
 * cannot go stale.
 */
#include "Tarnwick/Onboarding/TourShortcutRecorder.h"

#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"
#include "Tarnwick/SharedUI/ShortcutField.h"

#include <QHBoxLayout>

namespace tarnwick {

TourShortcutRecorder::TourShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent)
    : QWidget(parent), m_name(name), m_field(new ShortcutField(registry, name))
{
    m_field->recorder()->setEmptyText(QStringLiteral("—"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    // Focus given to this wrapper goes on to the recorder inside it.
    setFocusProxy(m_field->recorder());
}

QString TourShortcutRecorder::text() const
{
    return m_field->recorder()->text();
}

ShortcutRecorder* TourShortcutRecorder::recorder() const
{
    return m_field->recorder();
}

QString TourShortcutRecorder::warning() const
{
    return m_field->warning();
}

} // namespace tarnwick
