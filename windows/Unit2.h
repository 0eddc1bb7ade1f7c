/*
 * Declares the menu window, which passes the name "Unit2" to its base class and holds pointers to
 * the controls its handlers use. Q_INVOKABLE lets Qt call the handlers by name at run time, so
 * renaming one can break a caller without a compile error.
 */
#pragma once

#include "platform/forms.h"

class TForm2 : public TForm {
    Q_OBJECT
public:
    explicit TForm2(TComponent* Owner) : TForm(Owner, "Unit2") {}

    /* These have no initial value and are filled in bindFields; a new control pointer needs a line
       there too. The class itself never deletes them. */
    TImage* image3gundong;
    TImage* Image1chilun;
    TImage* Image2dai;
    TImage* Image4zhou;
    TImage* Image5luozhu;
    TImage* Image2;
    TImage* Image1;
    TImage* Image4;
    TStatusBar* StatusBar1;
    TMediaPlayer* MediaPlayer1;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void N5Click(TObject* Sender);
    Q_INVOKABLE void N2Click(TObject* Sender);
    Q_INVOKABLE void N11Click(TObject* Sender);
    Q_INVOKABLE void N12Click(TObject* Sender);
    /* Action is a reference, so a handler could change how the close proceeds. */
    Q_INVOKABLE void FormClose(TObject* Sender, TCloseAction& Action);

    Q_INVOKABLE void Image1chilunClick(TObject* Sender);
    Q_INVOKABLE void Image1chilunMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image2daiClick(TObject* Sender);
    Q_INVOKABLE void Image2daiMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void image3gundongClick(TObject* Sender);
    Q_INVOKABLE void image3gundongMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image4Click(TObject* Sender);
    Q_INVOKABLE void Image4MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image4zhouClick(TObject* Sender);
    Q_INVOKABLE void Image4zhouMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image1Click(TObject* Sender);
    Q_INVOKABLE void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image2Click(TObject* Sender);
    Q_INVOKABLE void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    Q_INVOKABLE void Image5luozhuClick(TObject* Sender);
    Q_INVOKABLE void Image5luozhuMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

protected:
    void bindFields() override;
};

/* Starts as null and must point to a window before Form1's image is clicked, because that handler
   uses it unchecked. */
extern TForm2* Form2;
