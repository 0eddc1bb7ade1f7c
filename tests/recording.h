#pragma once

#include "platform/application.h"
#include "platform/shell/shell.h"

#include <QStringList>

#include <memory>
#include <vector>

// The application object as the main block makes it, for an executable of
// the given name (Qt keeps the arguments, so they outlive it).
inline std::unique_ptr<TApplication> startApplication(const char* name = "quenvar")
{
    static int argc = 1;
    static char executable[64];
    static char* argv[] = {executable, nullptr};
    qstrncpy(executable, name, sizeof executable);
    auto app = std::make_unique<TApplication>(argc, argv);
    Application->Initialize();
    return app;
}

// The program's application object for a test, with the shell's requests and
// the message boxes recorded instead of carried out.
class Recording {
public:
    std::vector<TShellRequest> requests;
    QStringList messages;

    std::unique_ptr<TApplication> start()
    {
        requests.clear();
        messages.clear();
        auto app = startApplication();
        setShellHook([this](const TShellRequest& r) {
            requests.push_back(r);
            return false;
        });
        setMessageBoxHook([this](HWND, const String& text, const String&, unsigned) { messages << text; });
        return app;
    }

    static void stop()
    {
        setShellHook({});
        setMessageBoxHook({});
    }
};
