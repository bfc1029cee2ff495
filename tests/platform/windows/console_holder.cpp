// A process that only holds a console, so that a test can attach to a console made for it:
// it waits until it is ended.
#include <windows.h>

int main() {
  SetConsoleCtrlHandler(nullptr, TRUE);  // a Ctrl-C typed for the program under test
  Sleep(INFINITE);
  return 0;
}
