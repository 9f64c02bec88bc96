#pragma once
// The resource library: linking tvx_res_ui embeds the icons (":/tvx/icon/<id>.png") and
// the ring tone (":/tvx/WAVE/134") in the program; the build also writes the skin
// "default" (style sheet and images) to <build>/app/skin/default, next to the program.
// Fixed strings and resource numbers: res/ui/strings.h.
namespace tvx::res {

// True when the embedded resources are in the program (they are, once linked).
bool embedded_resources_present();

}  // namespace tvx::res
