// How the desktop knows the program: its icon and the name of its desktop entry.
#pragma once

#include <QIcon>
#include <QString>

namespace piko {

// The icon in every size the program ships (16 to 256 pixels), so that the title bar, the task
// switcher and the About box each get a sharp picture instead of a scaled one.
QIcon ProgramIcon();

// The desktop entry's name without ".desktop", which a Wayland desktop matches the program's
// windows against to show its icon and name.
QString DesktopEntryName();

}  // namespace piko
