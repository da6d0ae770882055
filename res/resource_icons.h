// Icon resources. The numbers are fixed: the menu, the dialogs and other programs' shortcuts refer to them.
#pragma once

#define IDI_VANTREL 128                 // the application: the tray icon, window and dialog icon
#define IDI_ACTION_PAUSE 134            // "Pause", and the state icon of a paused service
#define IDI_ACTION_START 135            // "Start"
#define IDI_ACTION_STOP 136             // "Stop"
#define IDI_VANTREL_BUSY 137            // the busy frame of the tray icon; the Add Services banner
#define IDI_ACTION_RESUME 138           // "Resume"
#define IDI_ACTION_RESTART 140          // "Restart"
#define IDI_ABOUT 142                   // "About..."
#define IDI_STATE_RUNNING 143           // state icon of a running service
#define IDI_EXIT 145                    // "Exit"
#define IDI_CONFIGURE 146               // "Configure...", and the settings dialog banner
#define IDI_TOOLS 148                   // the "Tools" submenu
#define IDI_EVENT_VIEWER 149            // "Event Viewer..."
#define IDI_TASK_MANAGER 150            // "Task Manager..."
#define IDI_SERVICES 151                // "Services..."
#define IDI_ALL_SERVICES 152            // the "All Services" submenu
#define IDI_STATE_UNKNOWN 153           // state icon of a service whose status could not be read
#define IDI_LOAD_SERVICES 159           // the Add Services dialog's load button
#define IDI_STATE_PENDING 162           // state icon of a service in a pending state
#define IDI_NOTE 185                    // the note on the options page
#define IDI_COMPUTER_MANAGEMENT 186     // "Computer Management..."
#define IDI_SESSION_ZERO 187            // "Switch to Session 0..."
