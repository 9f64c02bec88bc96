/*
 * Holds every text the user sees as a constant character array: the titles, the start-up failure
 * messages, the exit question, the tray and status texts, the help pages and the menu labels.
 * Texts with several lines use \n breaks, and the help texts start each item with "o  " as a
 * bullet.
 */
#pragma once
// Texts the user sees, exactly as the program shows them.
namespace tvx::app::text {

inline constexpr char kAppTitle[] = "CORVANE Softphone KDR Z28";
inline constexpr char kProductVersion[] = "CORVANE KDR Z28 V1.0.5";

// Start-up failures.
inline constexpr char kMissingConfigData[] = "Missing config data!";
inline constexpr char kFirstInitError[] = "first init error!";
inline constexpr char kSipPortError[] = "sip port error!";
inline constexpr char kRtpPortError[] = "rtp port error!";
inline constexpr char kStartError[] = "start error!";
// Ends in a question, so it is asked as a yes/no prompt about going on while a port is already in
// use.
inline constexpr char kPortInUseQuestion[] =
    "Port in used, maybe you have already started one instance of CORVANE KDR Z28, or it's "
    "used by another application. Try finding another port.\nATTENTION: Run two or more "
    "instance of KDR Z28 may cause unexpected problems.\nAre you sure to CONTINUE?";

inline constexpr char kExitQuestion[] = "Exit, Are you sure?";

// The tray icon.
inline constexpr char kTrayWelcome[] =
    "QNV Extension's States Here...\nMouse hover on the ICON to get more, Click me to "
    "SHOW/HIDE main dialog.";
inline constexpr char kDefaultMark[] = "[*Default]";

// The status line and the call progress line.
inline constexpr char kNoDefaultExtension[] = "N/A";
// A printf format, so formatting it needs exactly one string argument for its %s.
inline constexpr char kCallEstablished[] = "Call Established: %s";

// Help and about.
inline constexpr char kShortHelp[] =
    "o  Right click to pop-up menu for configuration.\no  Accept key 0,..9, *, #, Backspace, "
    "Enter, Esc.";
inline constexpr char kGettingStarted[] =
    "o  Right click to select \"Configure\".\n"
    "o  Fill in the IP address and port number of QNV system such as:\n"
    "               192.168.6.1:8060\n"
    "               pbx.example.com:8060\n"
    "o  IP ext number and password are the same as in QNV system.\n"
    "o  The mic and speaker of PC should be properly selected and adjusted.\n"
    "o   If you hear noises, try disable \"Media transmission Enhanced\" in \"Advanced\".\n"
    "o  Only keys 0 \u2026 9 * # BS ESC ENT can be used for dialing.";
inline constexpr char kAbout[] = "CORVANE Softphone KDR Z28 V1.0.5\nCopyright (C) CORVANE. All rights reserved.";
inline constexpr char kMakerWebAddress[] = "corvane.test";

// The Configure dialog's Hardware and Advanced pages.
inline constexpr char kTestHardware[] = "Test Hardware";
inline constexpr char kStopTest[] = "Stop Test";
inline constexpr char kHardwareHelp[] =
    "o  Pull down the list and select proper hardware.\n"
    "o  Click \"Test Hardware\" and speak to microphone.\n"
    "o  After changing PC hardware, reconfigure here.";
inline constexpr char kAdvancedHelp[] =
    "o  Change signaling and media port number only if absolutely needed.\n"
    "o  When big noises are heard, uncheck \"Media Transmission Enhanced\".\n"
    "o  After \"Apply\", restart the software.";

// The popup menu.
inline constexpr char kMenuConfigure[] = "&Configure";
// The ampersand marks the next letter as the item's keyboard accelerator and is not shown itself.
inline constexpr char kMenuAbout[] = "&About";
inline constexpr char kMenuQuit[] = "&Quit";

}  // namespace tvx::app::text
