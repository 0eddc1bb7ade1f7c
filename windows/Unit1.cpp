/*
 * A click shows Form2 first, then hides Form1 without closing it.
 */
#include "windows/Unit1.h"

#include "windows/Unit2.h"

TForm1* Form1 = nullptr;

void TForm1::Image1Click(TObject*)
{
    Form2->Show();
    Form1->Hide();
}
