#pragma once

#include "platform/forms.h"

#include <QApplication>
#include <memory>
#include <vector>

class THintManager;
class TApplication;

// The program-wide application object.
extern TApplication* Application;

class TApplication : public TComponent {
    Q_OBJECT
public:
    // Makes the Qt application, which is given argv[0] and no other
    // argument, and points `Application` at this object.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Sets up the program's apartment for this thread, before any window.
    void Initialize();

    // Fills `reference` as soon as the form exists, then builds it from its
    // definition; it stays hidden. The first form created is the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        T* form = new T(this);
        reference = form;
        adopt(form);
    }

    // Shows the main form and turns the loop until Terminate is asked for;
    // then destroys the forms and releases the apartment. The program's icon
    // is given to its windows once the main form's first frame is drawn.
    // Returns the code the loop was ended with, the program's exit code.
    int Run();

    // Asks the loop to end; the caller runs on to its end.
    void Terminate();
    bool terminated() const { return terminated_; }

    // The name the desktop shows: the executable's name up to its first full
    // stop, the first letter in capitals and the rest in small letters.
    String title() const { return title_; }

    TForm* MainForm = nullptr;
    const std::vector<TForm*>& forms() const { return forms_; }

    THintManager* hints() const { return hints_.get(); }

    // The default exception handler shows the message in a box; a program
    // may replace it.
    std::function<void(TObject* sender, const String& message)> OnException;
    void handleException(TObject* sender, const String& message);
    void showException(const String& message);

    void destroyForms();

private:
    // Fills the reference's form from its definition; it stays hidden. The
    // first form created is the main form, whose close ends the program.
    void adopt(TForm* form);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

    // What Qt is given of the command line; it keeps both for its lifetime.
    int qtArgc_ = 0;
    char* qtArgv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<THintManager> hints_;
    std::unique_ptr<TKeyboardWatch> keyboard_;
    std::vector<TForm*> forms_;
    String title_;
    bool terminated_ = false;
};
