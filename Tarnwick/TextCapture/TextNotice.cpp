#include "Tarnwick/TextCapture/TextNotice.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

namespace tarnwick {

void TextNotice::show(const TextNotice& notice)
{
    // A template: the toast tints it by the symbol's name.
    kestrin::Toast::show(notice.title, notice.detail, notice.symbol, SymbolIcon::icon(notice.symbol, Qt::black));
}

} // namespace tarnwick
