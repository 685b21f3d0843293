#pragma once

// Resource numbers: dialog templates, icons, control identifiers and string-table entries.
namespace res {

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_QUORVEL_DIALOG = 102;
inline constexpr int IDD_READINGS = 129;
inline constexpr int IDD_FACTORS = 130;
inline constexpr int IDD_MODE = 131;
inline constexpr int IDD_CONNECTION = 132;
inline constexpr int IDD_SERIAL_NUMBER = 133;
inline constexpr int IDD_WIFI_SETUP = 142;
inline constexpr int IDD_INFO_NAME = 144;     // help: friendly names
inline constexpr int IDD_INFO_ROUTER = 147;   // help: router access
inline constexpr int IDD_INFO_PORT = 148;     // help: port pair
inline constexpr int IDD_INFO_NETWORK = 149;  // help: LAN or Internet
inline constexpr int IDD_INFO_REMOTE = 150;   // help: remote access, port forwarding

// Icons.
inline constexpr int IDR_MAINFRAME = 128;  // the About box's icon
inline constexpr int IDI_APP = 146;        // the window icon

// Main window (102).
inline constexpr int IDC_TAB = 116;
inline constexpr int IDC_STATUS = 1001;
inline constexpr int IDC_END = 1049;

// Readings page (129).
inline constexpr int IDC_RATE = 1000;
inline constexpr int IDC_MAX = 1002;
inline constexpr int IDC_ANALOGUE = 1004;
inline constexpr int IDC_MIN = 1006;
inline constexpr int IDC_TOTAL = 1008;
inline constexpr int IDC_SENSITIVITY = 1042;
inline constexpr int IDC_RESET = 1048;

// Factors page (130).
inline constexpr int IDC_RATE_SCALING = 1003;
inline constexpr int IDC_OFFSET = 1007;
inline constexpr int IDC_LOW_ALARM = 1009;
inline constexpr int IDC_HIGH_ALARM = 1010;
inline constexpr int IDC_REFERENCE = 1011;
inline constexpr int IDC_FULLSCALE = 1012;
inline constexpr int IDC_TOTAL_SCALING = 1013;
inline constexpr int IDC_DIVISION_FACTOR = 1015;
inline constexpr int IDC_MAX_PERIOD = 1017;
inline constexpr int IDC_DP_POSITION = 1019;

// Mode page (131): output code = id - IDC_OUTPUT_FIRST, input code = id - IDC_INPUT_FIRST.
inline constexpr int IDC_OUTPUT_0_5V = 1020;
inline constexpr int IDC_OUTPUT_1_5V = 1021;
inline constexpr int IDC_OUTPUT_0_10V = 1022;
inline constexpr int IDC_OUTPUT_2_10V = 1023;
inline constexpr int IDC_OUTPUT_0_20MA = 1024;
inline constexpr int IDC_OUTPUT_4_20MA = 1025;
inline constexpr int IDC_OUTPUT_FIRST = IDC_OUTPUT_0_5V;
inline constexpr int IDC_OUTPUT_LAST = IDC_OUTPUT_4_20MA;
inline constexpr int IDC_INPUT_HIGH = 1043;
inline constexpr int IDC_INPUT_STD = 1044;
inline constexpr int IDC_INPUT_REED = 1045;
inline constexpr int IDC_INPUT_FIRST = IDC_INPUT_HIGH;
inline constexpr int IDC_INPUT_LAST = IDC_INPUT_REED;

// Connection page (132).
inline constexpr int IDC_INSTRUMENTS = 1034;
inline constexpr int IDC_SERIAL_NO = 1046;  // the owner-drawn, invisible spot
inline constexpr int IDC_WIFI_SETUP = 1055;
inline constexpr int IDC_CONNECT = 1060;
inline constexpr int IDC_HELP_NAME = 1066;

// Serial-number dialog (133).
inline constexpr int IDC_SERIAL = 1047;

// Wi-Fi setup dialog (142).
inline constexpr int IDC_HELP_ROUTER = 1056;
inline constexpr int IDC_HELP_PORT = 1057;
inline constexpr int IDC_HELP_NETWORK = 1059;
inline constexpr int IDC_HELP_REMOTE = 1061;
inline constexpr int IDC_SSID = 1062;
inline constexpr int IDC_WIFI_PASSWORD = 1063;
inline constexpr int IDC_SECURITY = 1064;
inline constexpr int IDC_ENABLE_WIFI = 1065;
inline constexpr int IDC_PORT = 1067;
inline constexpr int IDC_IP_ADDRESS = 1068;
inline constexpr int IDC_NETWORK = 1069;
inline constexpr int IDC_DNS_ADDRESS = 1070;
inline constexpr int IDC_DNS_PASSWORD = 1071;
inline constexpr int IDC_DNS_ADDRESS_LABEL = 1072;
inline constexpr int IDC_DNS_PASSWORD_LABEL = 1073;
inline constexpr int IDC_REMOTE_GROUP = 1074;
inline constexpr int IDC_IP_ADDRESS_LABEL = 1075;
inline constexpr int IDC_SAVE_EXIT = 1076;

// String table: the entries the system numbers itself.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_DISCONNECTED = 103;
inline constexpr int IDS_CONNECTED_TO = 104;
inline constexpr int IDS_DIVISION_FACTOR_LIMIT = 105;
inline constexpr int IDS_NO_OUTPUT_OPTION = 106;
inline constexpr int IDS_NO_INPUT_OPTION = 107;
inline constexpr int IDS_TAB_READINGS = 108;  // the four tab texts are 108 + tab index
inline constexpr int IDS_TAB_FACTORS = 109;
inline constexpr int IDS_TAB_MODE = 110;
inline constexpr int IDS_TAB_CONNECTION = 111;
inline constexpr int IDS_RESET_QUESTION = 112;
inline constexpr int IDS_RESET_CAPTION = 113;
inline constexpr int IDS_MAX_PERIOD_LIMIT = 114;

// String table: the other fixed texts, numbered here.
inline constexpr int IDS_PORT_UNAVAILABLE = 200;
inline constexpr int IDS_NOT_YET_SUPPORTED = 201;
inline constexpr int IDS_EXCEPTION_RECEIVED = 202;
inline constexpr int IDS_INVALID_ACCEPT = 203;
inline constexpr int IDS_TOO_MANY_RECEIVERS = 204;
inline constexpr int IDS_INSERT_ITEM_FAILED = 210;  // 210 + tab index: "InsertItem n failed"
inline constexpr int IDS_READINGS_NOT_CREATED =
    214;  // 214 + tab index: "The ... Dialog was not created"
inline constexpr int IDS_FACTORS_NOT_CREATED = 215;
inline constexpr int IDS_MODE_NOT_CREATED = 216;
inline constexpr int IDS_CONNECTION_NOT_CREATED = 217;
inline constexpr int IDS_WIFI_NEEDS_USB = 220;
inline constexpr int IDS_WIFI_NOT_ACCEPTED = 221;
inline constexpr int IDS_ENTER_INTEGER = 230;  // a text field bound to a number held none
inline constexpr int IDS_UNKNOWN_ERROR = 231;  // a handler failed without a description
inline constexpr int IDS_APP_TITLE = 232;      // caption of the utility's message boxes
inline constexpr int IDS_MAX_CHARS = 233;      // a text field holds more than its limit (%d)

}  // namespace res
