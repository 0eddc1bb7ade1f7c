#pragma once

#include "platform/forms.h"

class TForm4 : public TForm {
    Q_OBJECT
public:
    explicit TForm4(TComponent* Owner) : TForm(Owner, "Unit4") {}
};

extern TForm4* Form4;
