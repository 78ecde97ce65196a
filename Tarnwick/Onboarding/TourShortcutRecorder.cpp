#include "Tarnwick/Onboarding/TourShortcutRecorder.h"

#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"

#include <QHBoxLayout>

namespace tarnwick {

TourShortcutRecorder::TourShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent)
    : QWidget(parent), m_name(name), m_recorder(new ShortcutRecorder(registry, name))
{
    m_recorder->setEmptyText(QStringLiteral("—"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_recorder);
    setFocusProxy(m_recorder);
}

QString TourShortcutRecorder::text() const
{
    return m_recorder->text();
}

} // namespace tarnwick
