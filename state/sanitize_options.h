#pragma once

#include "state/main_window_state.h"

// Puts every option that indexes a table or reaches a filter designer back into its range.
// Used wherever options come from outside: the settings file, a raw-file header, a memory row.
void SanitizeOptions(MainWindowState& s, int& txPwr);
