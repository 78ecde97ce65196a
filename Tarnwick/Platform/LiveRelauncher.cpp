/*
 * Passes a relaunch request straight on to kestrin::AppRelaunch.
 */
#include "Tarnwick/Platform/LiveRelauncher.h"

#include "KestrinKit/KestrinSystem/AppRelaunch.h"

namespace tarnwick {

void LiveRelauncher::relaunch()
{
    kestrin::AppRelaunch::relaunch();
}

} // namespace tarnwick
