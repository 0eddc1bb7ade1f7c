/*
 * Declares a window built on the definition "Unit1", with one click handler.
 */
#pragma once

#include "platform/forms.h"

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(TComponent* Owner) : TForm(Owner, "Unit1") {}

    Q_INVOKABLE void Image1Click(TObject* Sender);
};

extern TForm1* Form1;
