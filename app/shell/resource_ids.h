#pragma once
// Numbers of the program's dialogs, controls, menu commands, icons and other resources.
namespace tvx::app {

// Dialogs and the menu.
inline constexpr int IDR_MAINFRAME = 128;  // the program's icon (window and tray)
inline constexpr int IDR_RING_WAVE = 134;  // the ring tone, resource type "WAVE"
inline constexpr int IDR_POPMENU = 136;
inline constexpr int IDD_MAIN = 138;
inline constexpr int IDD_CONFIGURE = 139;
inline constexpr int IDD_PAGE_ADVANCED = 142;
inline constexpr int IDD_PAGE_HARDWARE = 143;

// Controls of the main window.
inline constexpr int IDC_STATUS = 1010;      // status line
inline constexpr int IDC_CALLIN = 1011;      // incoming note
inline constexpr int IDC_DIALNUM = 1012;     // number field
inline constexpr int IDC_PROGRESS = 1013;    // call progress line
inline constexpr int IDC_REG = 1014;         // registration indicator
inline constexpr int IDC_CALL = 1015;        // call indicator
inline constexpr int IDC_MIC_SLIDER = 1016;
inline constexpr int IDC_SPK_SLIDER = 1017;
inline constexpr int IDC_DIAL = 1018;
inline constexpr int IDC_HISTORY = 1019;
inline constexpr int IDC_HANGUP = 1020;
inline constexpr int IDC_KEY1 = 1021;        // 1021-1029: keys 1-9
inline constexpr int IDC_KEY_STAR = 1030;
inline constexpr int IDC_KEY0 = 1031;
inline constexpr int IDC_KEY_HASH = 1032;
inline constexpr int IDC_BANNER = 1033;
inline constexpr int IDC_HELP = 1071;
inline constexpr int IDC_MIC_MARK = 1072;
inline constexpr int IDC_SPK_MARK = 1073;

// Controls of the Configure dialog.
inline constexpr int IDC_CONFIG_TAB = 1034;
inline constexpr int IDC_CONFIG_HELP = 1066;

// Controls of the Hardware page.
inline constexpr int IDC_HW_MICROPHONE = 1001;    // microphone list
inline constexpr int IDC_HW_SPEAKER = 1002;       // speaker list
inline constexpr int IDC_HW_TEST = 1003;          // loopback test button
inline constexpr int IDC_HW_MIC_METER = 1004;
inline constexpr int IDC_HW_SPK_METER = 1005;
inline constexpr int IDC_HW_MIC_VOLUME = 1006;
inline constexpr int IDC_HW_SPK_VOLUME = 1007;
inline constexpr int IDC_HW_HELP = 1068;

// Controls of the Advanced page.
inline constexpr int IDC_ADV_RED = 1009;          // "Media Transmission Enhanced"
inline constexpr int IDC_ADV_SIP_PORT = 1048;
inline constexpr int IDC_ADV_RTP_PORT = 1049;
inline constexpr int IDC_ADV_APPLY = 1053;
inline constexpr int IDC_ADV_HELP = 1069;

// Menu commands.
inline constexpr int ID_CONFIGURE = 32771;
inline constexpr int ID_ABOUT = 32772;
inline constexpr int ID_GETTING_STARTED = 32773;
inline constexpr int ID_QUIT = 32774;

// Timers of the main window.
inline constexpr int TIMER_STATUS = 1;
inline constexpr int TIMER_CALL_CLOCK = 2;
inline constexpr int kTimerPeriodMs = 1000;

// Timers of the Hardware page.
inline constexpr int TIMER_LEVEL_METERS = 4;
inline constexpr int kLevelMeterPeriodMs = 300;

// The tray icon's callback message.
inline constexpr unsigned WM_TRAY_NOTIFY = 0x8800;

}  // namespace tvx::app
