#include "windows/Unit2.h"

#include "platform/application.h"
#include "platform/shell/shell.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

TForm2* Form2 = nullptr;

void TForm2::bindFields()
{
    // Each call ties a pointer to a control by its name as a string, so the compiler can't catch a
    // misspelt name.
    field(image3gundong, "image3gundong");
    field(Image1chilun, "Image1chilun");
    field(Image2dai, "Image2dai");
    field(Image4zhou, "Image4zhou");
    field(Image5luozhu, "Image5luozhu");
    field(Image2, "Image2");
    field(Image1, "Image1");
    field(Image4, "Image4");
    field(StatusBar1, "StatusBar1");
    field(MediaPlayer1, "MediaPlayer1");
}

void TForm2::FormCreate(TObject*)
{
    // Only names the sound by a relative path; nothing here starts playing it.
    MediaPlayer1->FileName = "sound\\wendalo.wav";
}

void TForm2::N5Click(TObject*)
{
    Application->Terminate();
}

void TForm2::N2Click(TObject*)
{
    Form4->Show();
}

void TForm2::N11Click(TObject*)
{
    ShellOpen(Handle(), "help\\zomeral.chm");
}

void TForm2::N12Click(TObject*)
{
    Form3->Show();
}

// Form1 is merely hidden when this window opens, so closing this one ends the program explicitly.
// Action is left as it came.
void TForm2::FormClose(TObject*, TCloseAction&)
{
    Application->Terminate();
}

void TForm2::Image1chilunClick(TObject*)
{
    // The tool has to be launched before Terminate, as this program is on its way out afterwards.
    // The other image clicks keep the same order.
    ShellOpen(Handle(), "mirelo.exe");
    Application->Terminate();
}

void TForm2::Image1chilunMouseMove(TObject*, TShiftState, int, int)
{
    // Runs again for each mouse move, which does no harm since the values are the same. No handler
    // clears the text, so it stays until another image replaces it.
    Image1chilun->ShowHint = true;
    StatusBar1->SimpleText = "齿轮传动设计计算";
}

void TForm2::Image2daiClick(TObject*)
{
    ShellOpen(Handle(), "pomira.exe");
    Application->Terminate();
}

void TForm2::Image2daiMouseMove(TObject*, TShiftState, int, int)
{
    Image2dai->ShowHint = true;
    StatusBar1->SimpleText = "带传动设计计算";
}

void TForm2::image3gundongClick(TObject*)
{
    ShellOpen(Handle(), "tesvin.exe");
    Application->Terminate();
}

void TForm2::image3gundongMouseMove(TObject*, TShiftState, int, int)
{
    image3gundong->ShowHint = true;
    StatusBar1->SimpleText = "滚动轴承的工作能力计算";
}

void TForm2::Image4Click(TObject*)
{
    ShellOpen(Handle(), "fenlar.exe");
    Application->Terminate();
}

void TForm2::Image4MouseMove(TObject*, TShiftState, int, int)
{
    Image4->ShowHint = true;
    StatusBar1->SimpleText = "弹簧设计计算";
}

void TForm2::Image4zhouClick(TObject*)
{
    ShellOpen(Handle(), "norvak.exe");
    Application->Terminate();
}

void TForm2::Image4zhouMouseMove(TObject*, TShiftState, int, int)
{
    Image4zhou->ShowHint = true;
    StatusBar1->SimpleText = "滑动轴承设计计算";
}

void TForm2::Image1Click(TObject*)
{
    ShellOpen(Handle(), "ovintu.exe");
    Application->Terminate();
}

void TForm2::Image1MouseMove(TObject*, TShiftState, int, int)
{
    Image1->ShowHint = true;
    StatusBar1->SimpleText = "轴的工作能力计算";
}

void TForm2::Image2Click(TObject*)
{
    ShellOpen(Handle(), "bresko.exe");
    Application->Terminate();
}

void TForm2::Image2MouseMove(TObject*, TShiftState, int, int)
{
    Image2->ShowHint = true;
    StatusBar1->SimpleText = "蜗轮蜗杆的设计与校核";
}

void TForm2::Image5luozhuClick(TObject*)
{
    ShellOpen(Handle(), "kadrel.exe");
    Application->Terminate();
}

void TForm2::Image5luozhuMouseMove(TObject*, TShiftState, int, int)
{
    Image5luozhu->ShowHint = true;
    StatusBar1->SimpleText = "螺栓组连接计算";
}
