/*
 * Hands the relaunch straight on to KestrinSystem's AppRelaunch.
 */
#include "Tarnwick/Platform/System/LiveRelauncher.h"

#include "KestrinKit/KestrinSystem/AppRelaunch.h"

namespace tarnwick {

void LiveRelauncher::relaunch()
{
    kestrin::AppRelaunch::relaunch();
}

} // namespace tarnwick
