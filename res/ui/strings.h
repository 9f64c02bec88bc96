#pragma once
// The program's fixed strings.
namespace tvx::res {

// The application title (string resources 57344 and 128): caption of the framework's
// message boxes.
inline constexpr char kAppTitle[] = "CORVANE Softphone KDR Z28";
inline constexpr int kAppTitleStringId = 57344;
inline constexpr int kAppNameStringId = 128;

// Resource numbers of the icons and the ring tone (see platform/ui/resources.h).
inline constexpr int kIconMainFrame = 128;     // window and tray icon
inline constexpr int kIconTabExtension = 200;
inline constexpr int kIconTabHardware = 201;
inline constexpr int kIconTabAdvanced = 202;
inline constexpr int kIconConfigure = 203;
inline constexpr int kRingWave = 134;          // type "WAVE"
inline constexpr char kWaveType[] = "WAVE";

// The skin: folder "skin" next to the program, skin "default".
inline constexpr char kSkinFolder[] = "skin";
inline constexpr char kSkinName[] = "default";

}  // namespace tvx::res
