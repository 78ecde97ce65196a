/*
 * Maps window type names to layers through one constant table, which layers() hands out as a view
 * and layer() searches.
 */
#include "KestrinKit/KestrinSystem/WindowTypes.h"

namespace kestrin {

namespace {

constexpr std::pair<const char*, int> typeLayers[] = {
    {"_NET_WM_WINDOW_TYPE_NORMAL", 0},
    {"_NET_WM_WINDOW_TYPE_DIALOG", 0},
    {"_NET_WM_WINDOW_TYPE_UTILITY", 0},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", 0},
    {"_NET_WM_WINDOW_TYPE_SPLASH", 0},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", -1},
    {"_NET_WM_WINDOW_TYPE_DOCK", 20},
    {"_NET_WM_WINDOW_TYPE_MENU", 24},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", 101},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", 101},
    {"_NET_WM_WINDOW_TYPE_COMBO", 101},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", 101},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", 101},
    {"_NET_WM_WINDOW_TYPE_DND", 500},
};

} // namespace

std::span<const std::pair<const char*, int>> WindowTypes::layers()
{
    return typeLayers;
}

int WindowTypes::layer(const QList<QByteArray>& types)
{
    // The window's order decides, not the table's: DOCK before NORMAL gives 20, NORMAL before DOCK
    // gives 0, and an unknown name ahead of either is passed over.
    for (const QByteArray& type : types) {
        for (const auto& [typeName, layer] : typeLayers) {
            if (type == typeName)
                return layer;
        }
    }
    return 0;
}

} // namespace kestrin
