/* A tiny Windows program for the end-to-end tests, run under Wine: it writes
 * down the folder it was started in, the start-up ID it received and the show
 * command it was given into "started-NAME" (NAME being its own file name) in
 * that folder, then shows a window titled "Quenvar test program" until the
 * window is closed. */

#include <windows.h>

#include <stdio.h>
#include <string.h>

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static void record(int show)
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, sizeof self);
    const char* name = strrchr(self, '\\');
    name = name ? name + 1 : self;

    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    char id[1024] = "";
    const DWORD idLength = GetEnvironmentVariableA("DESKTOP_STARTUP_ID", id, sizeof id);

    char out[MAX_PATH + 16];
    snprintf(out, sizeof out, "started-%s", name);
    char temp[MAX_PATH + 24];
    snprintf(temp, sizeof temp, "%s.part", out);
    FILE* f = fopen(temp, "wb");
    if (!f)
        return;
    fprintf(f, "folder=%s\nid=%s\nshow=%d\n", folder, idLength > 0 && idLength < sizeof id ? id : "", show);
    fclose(f);
    /* Whole or not at all, for a reader that polls. */
    MoveFileExA(temp, out, MOVEFILE_REPLACE_EXISTING);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    record(show);

    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "QuenvarTestProgram";
    if (!RegisterClassA(&windowClass))
        return 1;
    HWND window = CreateWindowA("QuenvarTestProgram", "Quenvar test program", WS_OVERLAPPEDWINDOW, 100, 100, 320,
                                200, NULL, NULL, instance, NULL);
    if (!window)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
