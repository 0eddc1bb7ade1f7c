#pragma once

// The program's main block: creates the windows and turns the loop. Tests run
// it as the program does.
int quenvarMain(int argc, char* argv[]);

// The windows the main block creates, in its order; the first is the main one.
void createWindows();
