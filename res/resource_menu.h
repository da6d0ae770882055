// The tray menu resource and its command identifiers. The numbers are fixed: the window's command
// handlers and the menu items built at run time share them.
#pragma once

#define IDR_TRAY_MENU 147

#define ID_CONFIGURE 32771
#define ID_TOOLS_EVENT_VIEWER 32772
#define ID_TOOLS_SERVICES 32773
#define ID_TOOLS_TASK_MANAGER 32774
#define ID_ALL_SERVICES_START 32775
#define ID_ALL_SERVICES_STOP 32776
#define ID_ALL_SERVICES_RESTART 32777
#define ID_TOOLS_COMPUTER_MANAGEMENT 32778
#define ID_TOOLS_SESSION_ZERO 32779
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665

// Action a of service i is command ID_SERVICE_FIRST + 5 * i + a.
#define ID_SERVICE_FIRST 40000
#define ID_SERVICE_LAST 50000
