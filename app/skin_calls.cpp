/*
 * Hooks for installing and removing the skin and for skinning the main window; all three bodies
 * are empty.
 */
#include "app/skin_calls.h"

#include "app/main_window.h"

namespace tvx::app {

void install_skin() {}

void uninstall_skin() {}

void Tarnvox_Main::skin_window() {}

}  // namespace tvx::app
