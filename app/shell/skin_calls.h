#pragma once
// The skin engine's calls the program makes: at application start and end, and while the
// main window is initialised.
namespace tvx::app {

class Tarnvox_Main;

void install_skin();
void uninstall_skin();

}  // namespace tvx::app
