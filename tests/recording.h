#pragma once

#include "platform/application.h"
#include "platform/shell.h"

#include <QStringList>

#include <memory>
#include <vector>

// The program's application object for a test, with the shell's requests and
// the message boxes recorded instead of carried out.
class Recording {
public:
    std::vector<TShellRequest> requests;
    QStringList messages;

    std::unique_ptr<TApplication> Start()
    {
        requests.clear();
        messages.clear();
        static int argc = 1;
        static char name[] = "quenvar";
        static char* argv[] = {name, nullptr};
        auto app = std::make_unique<TApplication>(argc, argv);
        SetShellHook([this](const TShellRequest& r) {
            requests.push_back(r);
            return false;
        });
        SetMessageBoxHook([this](HWND, const String& text, const String&, unsigned) { messages << text; });
        Application->Initialize();
        return app;
    }

    static void Stop()
    {
        SetShellHook({});
        SetMessageBoxHook({});
    }
};
