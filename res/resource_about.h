// The About box: dialog template and the controls filled at run time.
#pragma once

#define IDD_ABOUTBOX 130
#define IDC_ABOUT_PRODUCT 1000
#define IDC_ABOUT_WEBSITE 1003
