// Window definitions from arbitrary text: each input is loaded into a fresh
// form of the class it names (one of the real units, so that its handlers can
// be bound), offscreen. It must either build or throw EDefinitionError.

#include "platform/formloader.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

#include <QApplication>

#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<TForm> makeForm(const QByteArray& text)
{
    // The class is picked by a plain search rather than by parsing, so that
    // text the parser rejects still reaches the loader through a real form.
    if (text.contains("\"TForm2\""))
        return std::make_unique<TForm2>(nullptr);
    if (text.contains("\"TForm3\""))
        return std::make_unique<TForm3>(nullptr);
    if (text.contains("\"TForm4\""))
        return std::make_unique<TForm4>(nullptr);
    return std::make_unique<TForm1>(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps the references: both must outlive the application.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz_definition")), nullptr};
    new QApplication(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TForm> form = makeForm(text);
    try {
        loadDefinition(*form, text, QStringLiteral("Fuzz.json"));
    } catch (const EDefinitionError& e) {
        // A clear error names the file it is about.
        if (!e.Message.contains(QLatin1String("Fuzz.json")))
            qFatal("error without the file's name: %s", qPrintable(e.Message));
    }
    return 0;
}
