// The text form of colors and cursors, by Qt's own identifiers (Qt::GlobalColor, Qt::CursorShape).
#pragma once

namespace settings {

// Registers colors and cursors with the property saver's value texts. Call once before the
// first restore or save of a form that lists such properties; repeated calls do no harm.
void RegisterGuiValueTypes();

}  // namespace settings
