#pragma once

namespace quillmere {

// Sends Qt's own messages to the application log ("[qt] ..."): warnings and critical
// messages as warnings, info as info; debug messages stay with the system log. Qt's
// default output to standard error is kept. Installed once, early in main().
namespace QtMessageLog {

void install();

} // namespace QtMessageLog

} // namespace quillmere
