#pragma once
// Numbers of the call-history dialog and its controls.
namespace tvx::app {

inline constexpr int IDD_HISTORY = 149;
inline constexpr int IDI_CONFIGURE = 203;  // the dialog's window icon

inline constexpr int IDC_HISTORY_LIST = 1055;
inline constexpr int IDC_FILTER_ALL = 1056;
inline constexpr int IDC_FILTER_ANSWERED_IN = 1057;
inline constexpr int IDC_FILTER_MISSED = 1058;
inline constexpr int IDC_FILTER_DIALED = 1059;
inline constexpr int IDC_HISTORY_CLEAR = 1060;
inline constexpr int IDC_HISTORY_DIAL = 1061;
inline constexpr int IDC_HISTORY_DIAL_EXTERNAL = 1062;
inline constexpr int IDC_HISTORY_COUNT = 1064;
inline constexpr int IDC_HISTORY_HELP = 1070;

}  // namespace tvx::app
