#pragma once

// The phone speaks Chinese: Qt's own widgets and dialogs (the calendar's
// month and weekday names, the standard buttons, the text fields' menus)
// use the Chinese locale (China) and Qt's own Chinese translations.
namespace AppLanguage {

// Once the application object exists, before the first widget. Idempotent.
// Returns whether Qt's translations were found (the locale is set anyway).
bool install();

} // namespace AppLanguage
