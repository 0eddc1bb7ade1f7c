#pragma once

#include "platform/forms.h"

#include <QApplication>
#include <memory>
#include <optional>
#include <vector>

#include <pthread.h>

class THintManager;
class TApplication;

// The program-wide application object.
extern TApplication* Application;

class TApplication : public TComponent {
    Q_OBJECT
public:
    // Makes the Qt application and points `Application` at this object.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Sets up the program's apartment for this thread, before any window.
    void Initialize();

    // Fills `reference` as soon as the form exists, then builds it from its
    // definition; it stays hidden. The first form created is the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        WaitForFontConfiguration();
        T* form = new T(this);
        reference = form;
        forms_.push_back(form);
        // The other windows go with the main one: no task-bar entries of
        // their own, minimised with it.
        if (MainForm)
            form->SetTransientFor(MainForm);
        form->Load();
        if (!MainForm)
            MainForm = form;
    }

    // Shows the main form and turns the loop until Terminate is asked for;
    // then destroys the forms and releases the apartment.
    void Run();

    // Asks the loop to end; the caller runs on to its end.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The name the desktop shows: the executable's name up to its first full
    // stop, the first letter in capitals and the rest in small letters.
    String Title() const { return title_; }

    TForm* MainForm = nullptr;
    const std::vector<TForm*>& Forms() const { return forms_; }

    bool ShowHint = true;
    int HintPause = 500;
    int HintHidePause = 2500;
    THintManager* Hints() const { return hints_.get(); }

    // The default exception handler shows the message in a box; a program
    // may replace it.
    std::function<void(TObject* sender, const String& message)> OnException;
    void HandleException(TObject* sender, const String& message);
    // For failures found where no box may open, such as inside a paint.
    void HandleExceptionLater(TObject* sender, const String& message);
    void ShowException(const String& message);

    // Runs a handler; an exception it lets escape goes to the default
    // exception handler, and the loop goes on.
    template <class F>
    void Guard(F&& handler)
    {
        try {
            handler();
        } catch (const Exception& e) {
            HandleException(nullptr, e.Message);
        } catch (const std::exception& e) {
            HandleException(nullptr, QStringLiteral("程序内部错误，操作没有完成。\n详细信息：%1").arg(String::fromLocal8Bit(e.what())));
        }
    }

    void DestroyForms();

    // Whether a key has been pressed in this run: focus is shown only then.
    bool KeyboardUsed() const { return keyboardUsed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartFontConfiguration();
    void WaitForFontConfiguration();

    std::optional<pthread_t> fontConfiguration_;
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<THintManager> hints_;
    std::vector<TForm*> forms_;
    String title_;
    bool terminated_ = false;
    bool keyboardUsed_ = false;
};
