/*
 * Gives the numbers by which the dialog templates, LoadString and LoadIcon in ui/resources.cpp
 * identify their items, and makes the platform's own IDOK, IDCANCEL and IDC_STATIC usable without
 * their namespace.
 */
#pragma once
// Resource identifiers of the tool's dialogs, strings, menu command and icon.

#include "platform/ui/dialog.h"

using platform::ui::IDC_STATIC;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN_DIALOG = 102;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;
inline constexpr int IDR_MAINFRAME = 128;
// Unsigned, like the id that CMainDlg::OnSysCommand takes.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

inline constexpr int IDC_DEVICE_LIST = 1000;
inline constexpr int IDC_IMAGE_PATH = 1001;
inline constexpr int IDC_SELECT = 1002;
inline constexpr int IDC_DEVICE_IP = 1003;
inline constexpr int IDC_REBOOT = 1004;
inline constexpr int IDC_PROGRESS = 1005;
inline constexpr int IDC_SEARCH = 1006;
inline constexpr int IDC_PROGRESS_LABEL = 1007;
inline constexpr int IDC_DETAILS = 1008;
inline constexpr int IDC_IMAGE_CHECK = 1009;
