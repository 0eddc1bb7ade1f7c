/* A Windows program that saves as the course's programs of its era do, for
 * the tests of the users' views, run under Wine: it reads "runs=N" from
 * settings.ini beside itself and rewrites that file in place with N + 1,
 * writes saved-here.txt into its current folder and saved-beside.txt into
 * its own folder (GetModuleFileName's), each holding the N it read, and then
 * shows what it saved, or why it could not, in a window titled "Quenvar save
 * test" until the window is closed. */

#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

static char report[4096];

static void say(const char* line)
{
    strncat(report, line, sizeof report - strlen(report) - 3);
    strcat(report, "\r\n");
}

static void save(const char* path, const char* text)
{
    char line[MAX_PATH + 128];
    FILE* f = fopen(path, "wb");
    if (f && fputs(text, f) >= 0 && fclose(f) == 0)
        snprintf(line, sizeof line, "saved %s", path);
    else
        snprintf(line, sizeof line, "cannot save %s: %s", path, strerror(errno));
    say(line);
}

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        InflateRect(&area, -12, -12);
        DrawTextA(dc, report, -1, &area, DT_LEFT | DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;

    char folder[MAX_PATH] = "";
    GetModuleFileNameA(NULL, folder, sizeof folder);
    char* slash = strrchr(folder, '\\');
    if (slash)
        *slash = '\0';
    char settings[MAX_PATH + 32];
    snprintf(settings, sizeof settings, "%s\\settings.ini", folder);

    char line[MAX_PATH + 128];
    int runs = -1;
    FILE* f = fopen(settings, "r+b");
    if (f && fscanf(f, "runs=%d", &runs) == 1 && fseek(f, 0, SEEK_SET) == 0 && fprintf(f, "runs=%d\n", runs + 1) > 0
        && fclose(f) == 0)
        snprintf(line, sizeof line, "rewrote %s: runs=%d (read runs=%d)", settings, runs + 1, runs);
    else
        snprintf(line, sizeof line, "cannot rewrite %s: %s", settings, strerror(errno));
    say(line);

    char text[64];
    snprintf(text, sizeof text, "read runs=%d\n", runs);
    save("saved-here.txt", text);
    char beside[MAX_PATH + 32];
    snprintf(beside, sizeof beside, "%s\\saved-beside.txt", folder);
    save(beside, text);
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    snprintf(line, sizeof line, "current folder %s", current);
    say(line);

    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
    windowClass.lpszClassName = "QuenvarSaveTest";
    if (!RegisterClassA(&windowClass))
        return 1;
    HWND window = CreateWindowA("QuenvarSaveTest", "Quenvar save test", WS_OVERLAPPEDWINDOW, 100, 100, 640, 220, NULL,
                                NULL, instance, NULL);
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
