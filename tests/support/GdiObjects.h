// The GDI objects a process holds, counted in its GDI handle table: Wine's GetGuiResources reports 0.
#pragma once

#include <windows.h>

// The live entries of the table the process environment block points at; 0 when it cannot be read.
DWORD CountGdiObjects(HANDLE process);
