#pragma once

namespace tarnwick::BarButtonAccessibility {

// Makes assistive tools see the bars' painted buttons and clickable hosts as buttons:
// capsule buttons as push buttons, or radio buttons with their selection when they are one
// of a group of choices; disabled while they are off; their press action runs them like a
// click. Installed once per process by the first such button.
void install();

} // namespace tarnwick::BarButtonAccessibility
