// The Windows module's entry point. The module has no initialisers,
// finalisers or thread-local data and links no C run-time start-up code, so
// loading and unloading need nothing of it: every notification succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) { return TRUE; }
