#pragma once
// The skin engine's calls. The program makes them from the UI thread while a dialog is
// initialised and at application start and exit, and needs no result: every call answers
// 1 when it did its work and 0 when it could not (no skin installed, no such control or
// image), and a dialog works the same either way, only plainer.
//
// The skin is a folder <skin folder>/<skin name>/ holding "skin.qss" (a Qt style sheet
// whose rules select widgets by their "skin" property) and the images the calls name.
// A relative skin folder is taken from the program directory; the build puts the skin
// "default" at <build>/app/skin/default.
//
// Window and control arguments are widgets (null when the control was not found). Every
// call is recorded, in order, for tests (recorded_calls below).
#include <string>
#include <vector>

class QWidget;

namespace tvx::skin {

// Loads the skin; 0 when its folder or style sheet is missing (the other calls then do
// nothing but record themselves). The last two numbers are not used.
int InstallSkinSE(const char* skin_folder, const char* skin_name, int reserved1, int reserved2);
// Takes the skin off every window it dressed and forgets it.
int UnstallSkinSE();

// Dresses a window with the skin's style sheet (`enable` 0 leaves it plain).
int SkinSE_Init(QWidget* window, int enable);
// Gives a window or control the look of a skin element ("bt.dial", "st.status",
// "btn_bold", "slider.ms", "OtherDlg", ...); a null element gives a window the skin's
// dialog look. An element with an image "<element>.png" in the skin shows it on buttons.
int SkinSE_Attach(QWidget* target, const char* element);
// Shows an image of the skin in a static control, scaled to it (`stretch` 0: at its own
// size).
int SkinSE_Static_SetLogoBitmap(QWidget* static_control, const char* image, int stretch);
int SkinSE_Static_SetLogoPng(QWidget* static_control, const char* image, int stretch);
// Shows an image of the skin on a button beside its text; `hover_image` is shown while
// the pointer is over the button. `align_right` 1 puts the image after the text;
// `enable` 0 removes it.
int SkinSE_Button_SetLogoPng(QWidget* button, const char* image, const char* hover_image,
                             int align_right, int enable);
// Shifts the colours of the skin: hue in degrees (-180..180), saturation and brightness in
// percent (-100..100). Applies to every dressed window and image at once and to later ones.
int SkinSE_SetHSB(int hue, int saturation, int brightness);
// Lays a shade image across the top of a window: `height` pixels tall, `inset` pixels in
// from both sides; `reserved` is not used; `enable` 0 removes it.
int SkinSE_Window_SetShadeCaption(QWidget* window, const char* image, int height, int inset,
                                  int reserved, int enable);

// The plug-in: edge auto-hide. With `enable` 1 a window moved against the top, left or
// right edge of its screen docks there and slides out of view (a thin strip stays) when
// the pointer leaves it, and slides back when the pointer touches that edge. 0 turns it
// off and brings a hidden window back. Works with or without an installed skin.
int SkinSE_Plugin_QQAutoHideEnable(QWidget* window, int enable);

// --- for tests and diagnostics ---------------------------------------------------------
// Every call since the last clear, as text: the call's name and its arguments, with
// widgets written as their control id, as "dialog <template id>" for dialogs, or "null".
// For example: SkinSE_Attach(1018, "bt.dial").
std::vector<std::string> recorded_calls();
void clear_recorded_calls();
// True between a successful InstallSkinSE and UnstallSkinSE.
bool skin_installed();

}  // namespace tvx::skin
