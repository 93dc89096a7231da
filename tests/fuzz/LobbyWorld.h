// The lobby's process-wide state as the lobby's fuzz targets need it: a started script
// system (so that every event's values are pushed to the scripts), the user's folders and
// the program folder in the scratch folder, and everything a log-on leaves behind put back
// before each input.
#pragma once

namespace fuzz {

// Once per process: folders, script system, client configuration.
void StartLobbyWorld();
// Before each input: a signed-out lobby with empty user folders.
void ResetLobbyWorld();
// The data tables that ship with the program (items, texts), for the lobby service.
void UseShippedTables();
// Once per process, for targets that open the account dialogs: a widget application with
// the shipped skin, whose message boxes answer at once instead of waiting for a click.
void StartWidgetApplication();

}  // namespace fuzz
