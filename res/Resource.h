/*
 * Integer identifiers shared by the dialog templates, the string lookup and the code that finds
 * controls. A template's control ids and the ids the code asks for are these same constants, so a
 * control is found only through the constant its template uses.
 */
#pragma once
// Identifiers of the program's resources and controls.

inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN_DIALOG = 102;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

inline constexpr int IDC_DEVICE_LIST = 1001;
inline constexpr int IDC_COPY = 1003;
inline constexpr int IDC_TAP = 1004;
inline constexpr int IDC_CAPTURE = 1005;
inline constexpr int IDC_TAP_X = 1006;
inline constexpr int IDC_BANNER1 = 1007;
inline constexpr int IDC_TAP_Y = 1008;
inline constexpr int IDC_BANNER2 = 1009;
inline constexpr int IDC_VERSION = 1010;
