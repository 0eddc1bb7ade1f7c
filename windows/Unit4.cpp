#include "windows/Unit4.h"

#include "platform/shell/shell.h"

TForm4* Form4 = nullptr;

void TForm4::bindFields()
{
    field(Edit1, "Edit1");
    field(OpenDialog1, "OpenDialog1");
}

void TForm4::Button1Click(TObject*)
{
    ShellOpen(Form4->Handle(), Edit1->Text);
}

void TForm4::Button2Click(TObject*)
{
    Form4->Close();
}

void TForm4::Button3Click(TObject*)
{
    // Cancelling the dialog keeps the earlier text.
    if (OpenDialog1->Execute())
        Edit1->Text = OpenDialog1->FileName;
}
