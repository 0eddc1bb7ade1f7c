/*
 * Starts the program on the calling thread: windows are built in full before the loop runs, and an
 * Exception on the way is shown and returns 1.
 */
#include "app/mainblock.h"

#include "platform/application.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

void createWindows()
{
    Application->CreateForm(Form2);
    Application->CreateForm(Form1);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
}

int quenvarMain(int argc, char* argv[])
{
    // The program-wide Application points at this object from here on.
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        createWindows();
    } catch (const Exception& e) {
        Application->showException(e.Message);
        return 1;
    }
    // Outside the try, so an Exception leaving Run is not caught here.
    return Application->Run();
}
