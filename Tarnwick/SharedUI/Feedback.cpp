#include "Tarnwick/SharedUI/Feedback.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>

namespace tarnwick {

QIcon Feedback::warningIcon()
{
    // A template: the toast fills its shape with the tint of the symbol.
    return SymbolIcon::icon(warningSymbol, Qt::black);
}

void Feedback::tell(const QString& message, const QString& detail)
{
    if (message.isEmpty()) {
        beep();
        return;
    }
    kestrin::Toast::show(message, detail, warningSymbol, warningIcon());
}

} // namespace tarnwick
