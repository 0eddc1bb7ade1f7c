/*
 * Declares the window for choosing and opening a file. Its two pointers are unset until bindFields
 * runs, so no handler may come earlier.
 */
#pragma once

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"

class TForm4 : public TForm {
    Q_OBJECT
public:
    explicit TForm4(TComponent* Owner) : TForm(Owner, "Unit4") {}

    TEdit* Edit1;
    TOpenDialog* OpenDialog1;

    Q_INVOKABLE void Button1Click(TObject* Sender);
    Q_INVOKABLE void Button2Click(TObject* Sender);
    Q_INVOKABLE void Button3Click(TObject* Sender);

protected:
    void bindFields() override;
};

extern TForm4* Form4;
