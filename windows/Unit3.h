/*
 * A plain window on the definition "Unit3", without handlers of its own.
 */
#pragma once

#include "platform/forms.h"

class TForm3 : public TForm {
    Q_OBJECT
public:
    explicit TForm3(TComponent* Owner) : TForm(Owner, "Unit3") {}
};

extern TForm3* Form3;
